// What the four skinned windows of the installer share: Enter and Escape never close them, a press
// on their background ("lay_main") drags them, and the window manager's close of a modal box
// answers like its close button.
#pragma once

#include <cstdint>

#include "toolkit/window/window_base.h"
#include "ui/ui_geometry.h"

class DialogWindow : public SkinUI::WindowBase {
 public:
  // The close button's result of the modal boxes.
  static constexpr int kClosedResult = 8;

  bool MessageFilter(const SkinUI::Message& key) override;
  SkinUI::HitArea HitTest(SkinUI::Point clientPoint) override;
  int64_t HandleMessage(const SkinUI::Message& message, bool& handled) override;
};

// A layout rectangle as the toolkit writes it.
inline SkinUI::Rect ToRect(const UiRect& r) {
  return SkinUI::Rect::FromXYWH(r.x, r.y, r.width, r.height);
}
