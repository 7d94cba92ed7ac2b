/*
 * Asks the window for each page layout in a fixed order and names the first one it finds visible.
 * A layout the window lacks counts as hidden.
 */
#include "ui/shown_page.h"

#include <utility>

#include "toolkit/controls/control.h"
#include "toolkit/window/window_base.h"

std::string ShownPage(SkinUI::WindowBase& window) {
  // The failed page lies over the others in the frame: asked first.
  const std::pair<const char16_t*, const char*> pages[] = {{u"lay_failed", "failed"},
                                                           {u"lay_after", "after"},
                                                           {u"lay_download", "download"},
                                                           {u"lay_before", "before"}};
  for (const auto& [name, label] : pages) {
    SkinUI::Control* c = window.FindControl(name);
    // The order decides when several are visible: failed wins over after, after over download,
    // download over before.
    if (c && c->IsVisible()) return label;
  }
  return {};
}
