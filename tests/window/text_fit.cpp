#include "text_fit.h"

#include <algorithm>
#include <functional>

#include "toolkit/controls/combo.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/edit.h"
#include "toolkit/skin/rich_text.h"
#include "toolkit/window/window_base.h"
#include "xml/utf.h"

namespace {

struct ShownText {
  const SkinUI::Control* control;
  SkinUI::Rect ink;  // where the text's pixels go
};

void Walk(SkinUI::Control& c, const std::function<void(SkinUI::Control&)>& visit) {
  if (!c.IsVisible()) return;
  visit(c);
  if (auto* container = dynamic_cast<SkinUI::Container*>(&c))
    for (const auto& child : container->Children()) Walk(*child, visit);
}

std::string Describe(const SkinUI::Control& c, const std::u16string& text, SkinUI::Size need,
                     const SkinUI::Rect& room) {
  return WideToUtf8(c.GetName()) + ": '" + WideToUtf8(text) + "' needs " +
         std::to_string(need.cx) + "x" + std::to_string(need.cy) + " in " +
         std::to_string(room.Width()) + "x" + std::to_string(room.Height());
}

}  // namespace

std::vector<std::string> TextsThatDoNotFit(SkinUI::WindowBase& window) {
  std::vector<std::string> faults;
  std::vector<ShownText> shown;
  SkinUI::PaintManager& manager = window.Manager();
  manager.LayoutIfNeeded();
  SkinUI::Control* root = manager.GetRoot();
  if (!root) return faults;
  const SkinUI::Rect client{0, 0, manager.GetClientSize().cx, manager.GetClientSize().cy};
  Walk(*root, [&](SkinUI::Control& c) {
    auto* edit = static_cast<SkinUI::Edit*>(c.GetInterface(u"Edit"));
    const bool multiLine = c.GetInterface(u"RichEdit") != nullptr;
    std::u16string text = c.GetText();
    if (edit && !multiLine) text = text.empty() ? edit->GetPlaceholder() : std::u16string();
    if (c.IsRichText()) text = SkinUI::ParseRichText(text).text;
    if (text.empty()) return;
    const SkinUI::Edges& pad = c.GetTextPadding();
    const SkinUI::Rect pos = c.GetPos();
    const SkinUI::Rect room{pos.left + pad.left, pos.top + pad.top, pos.right - pad.right,
                            pos.bottom - pad.bottom};
    // Beyond the window's edge (the folded settings area) nothing is seen.
    if (room.Intersect(client).IsEmpty()) return;
    const bool wraps = c.IsWordBreak() || multiLine;
    const SkinUI::Size need =
        manager.MeasureText(c.GetFont(), c.GetText(), wraps ? room.Width() : 0, c.IsRichText());
    // A pixel of slack: measured extents round up.
    if (need.cx > room.Width() + 1 || need.cy > room.Height() + 1 ||
        !client.Contains({room.left, room.top}) || room.right > client.right ||
        room.bottom > client.bottom)
      faults.push_back(Describe(c, text, need, room));
    int left = room.left;
    if (c.GetHAlign() == SkinUI::HAlign::Center) left += (room.Width() - need.cx) / 2;
    if (c.GetHAlign() == SkinUI::HAlign::Right) left = room.right - need.cx;
    const int top = room.top + std::max(0, (room.Height() - need.cy) / 2);
    shown.push_back({&c, SkinUI::Rect::FromXYWH(left, top, need.cx, std::min(need.cy, room.Height()))});
  });
  // Texts drawn over each other. A line's measured box holds the font's leading above and below
  // the glyphs: two lines whose boxes share less than a third of the smaller one's height do not
  // touch (a title over its subtitle); texts on the same line share all of it.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const SkinUI::Rect overlap = shown[i].ink.Intersect(shown[j].ink);
      const int smaller = std::min(shown[i].ink.Height(), shown[j].ink.Height());
      if (overlap.Width() > 1 && overlap.Height() * 3 > smaller)
        faults.push_back(WideToUtf8(shown[i].control->GetName()) + " overlaps " +
                         WideToUtf8(shown[j].control->GetName()));
    }
  return faults;
}
