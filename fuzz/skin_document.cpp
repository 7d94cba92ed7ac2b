// Skin documents (UTF-8, as the skin archive holds them) built into a window's control tree,
// laid out at the size the document asks for and painted on an image surface, as a window
// opens them. Images are not there (no skin archive), which draws nothing, as in a bad archive.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "toolkit/controls/container.h"
#include "toolkit/paint/paint_manager.h"
#include "toolkit/skin/skin_builder.h"
#include "xml/utf.h"

namespace {

// Every control knows its container and its window; a name finds a control of that name.
void CheckTree(const SkinUI::PaintManager& manager, const SkinUI::Control& control,
               uint32_t& budget) {
  if (budget == 0) return;
  --budget;
  FUZZ_CHECK(control.GetManager() == &manager);
  if (!control.GetName().empty()) {
    const SkinUI::Control* found = manager.FindControl(control.GetName());
    FUZZ_CHECK(found != nullptr && found->GetName() == control.GetName());
  }
  const auto* container = dynamic_cast<const SkinUI::Container*>(&control);
  if (!container) return;
  for (const auto& child : container->Children()) {
    FUZZ_CHECK(child->GetParent() == container);
    CheckTree(manager, *child, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  std::optional<SkinUI::BuiltSkin> built = SkinUI::BuildSkin(text, "fuzz.xml");
  if (!built) return 0;
  FUZZ_CHECK(built->problems >= 0);
  const SkinUI::Size wanted = built->window.size;
  const bool hasRoot = built->root != nullptr;

  SkinUI::PaintManager manager;
  manager.AttachRoot(std::move(built->root), std::move(built->window));
  FUZZ_CHECK((manager.GetRoot() != nullptr) == hasRoot);
  // A window takes the document's size when it gives one.
  manager.SetClientSize(wanted.cx > 0 && wanted.cy > 0 ? wanted : SkinUI::Size{320, 240});
  manager.LayoutIfNeeded();
  if (manager.GetRoot()) {
    uint32_t budget = 4096;
    CheckTree(manager, *manager.GetRoot(), budget);
  }

  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 120);
  cairo_t* cr = cairo_create(surface);
  manager.Render(cr, {0, 0, 160, 120});
  FUZZ_CHECK(cairo_status(cr) == CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  (void)manager.FindControlAt({10, 10});
  return 0;
}
