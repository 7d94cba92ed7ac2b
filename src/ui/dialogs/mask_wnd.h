// The mask window: a nearly transparent overlay on the main window's top strip while the download
// page is up. It carries the minimise button (the caption strip is hidden then) and a short tip
// strip, and moves together with the main window.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_window.h"

namespace SkinUI {
class Button;
class Label;
}  // namespace SkinUI

class CMaskWnd : public DialogWindow {
 public:
  std::u16string ClassName() const override { return u"nuv_mask"; }
  std::u16string SkinFile() const override { return u"mask.xml"; }

  // Makes the overlay, hidden, as a window owned by the main window at its top-left corner,
  // 640 × 300, with the minimise button at (568, 4) and without the close button. Returns the
  // handle, 0 when no window could be made.
  uint32_t CreateOver(SkinUI::WindowBase& owner);

  // Shows or hides the tip strip (its background, text and close button).
  void ShowRedeemTip(bool show);
  // Shows a tip for 15 seconds.
  void PopRedeemTips(const std::u16string& text);
  // For the owner's own move handler: brings the mask to the owner's top-left corner.
  void FollowOwner();

  void InitWindow() override;
  void Notify(SkinUI::Notification& notification) override;
  int64_t HandleMessage(const SkinUI::Message& message, bool& handled) override;

 private:
  SkinUI::WindowBase* OwnerWindow() const;
  // Moves `follower` to the top-left corner of `leader` when they differ.
  void Align(SkinUI::WindowBase& follower, const SkinUI::WindowBase& leader);

  uint32_t ownerHandle_ = 0;
  SkinUI::Button* minimize_ = nullptr;
  SkinUI::Button* close_ = nullptr;
  SkinUI::Button* closeTip_ = nullptr;
  SkinUI::Label* tipBackground_ = nullptr;
  SkinUI::Label* tip_ = nullptr;
  // Set while this window moves one of the pair, so the echo of that move moves nothing back.
  bool aligning_ = false;
};
