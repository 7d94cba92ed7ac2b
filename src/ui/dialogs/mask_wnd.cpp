/*
 * A 640x300 tool window laid over the owner's top-left corner, with its close button hidden and
 * its minimise button moved to (568, 4). A minimise click is sent synchronously to the owner as
 * WM_MASK_MINIMIZE. It shows a redeem tip that hides itself after 15 seconds, through a timer on
 * the tip label, or when the tip's close button is pressed. The mask and the owner move together
 * in both directions: a move of the mask aligns the owner to it, FollowOwner aligns the mask to
 * the owner, and the aligning_ flag keeps the resulting moves from recursing. Close requests from
 * the window manager are swallowed.
 */
#include "ui/dialogs/mask_wnd.h"

#include "log/simple_log.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "ui/window_messages.h"

namespace {

constexpr int kMaskWidth = 640;
constexpr int kMaskHeight = 300;
constexpr SkinUI::Point kMinimizeAt{568, 4};
constexpr uint32_t kTipDurationMs = 15000;
constexpr int kTipFont = 14;

}  // namespace

// Returns 0 when creation fails. The owner is kept by its handle and looked up through FromHandle
// on each use.
uint32_t CMaskWnd::CreateOver(SkinUI::WindowBase& owner) {
  const SkinUI::Rect ownerRect = owner.GetWindowRect();
  SkinUI::CreateParams params;
  params.toolWindow = true;
  params.rect = SkinUI::Rect::FromXYWH(ownerRect.left, ownerRect.top, kMaskWidth, kMaskHeight);
  // It stands for the main window's top strip: a screen reader calls it what it calls that.
  const uint32_t handle = Create(&owner, owner.GetTitle(), params);
  if (handle == 0) return 0;
  ownerHandle_ = owner.GetHandle();
  // The skin's size replaced ours at creation.
  SetWindowRect(params.rect);
  if (minimize_) minimize_->SetFixedXY(kMinimizeAt);
  if (close_) close_->SetVisible(false);
  return handle;
}

void CMaskWnd::InitWindow() {
  minimize_ = Find<SkinUI::Button>(u"btn_minimal");
  close_ = Find<SkinUI::Button>(u"btn_close");
  closeTip_ = Find<SkinUI::Button>(u"btn_close_tip");
  tipBackground_ = Find<SkinUI::Label>(u"lbl_tips_bkg");
  tip_ = Find<SkinUI::Label>(u"lbl_tips");
  // The tip starts hidden until PopRedeemTips is called.
  ShowRedeemTip(false);
}

void CMaskWnd::ShowRedeemTip(bool show) {
  if (!tipBackground_) {
    NUV_LOG(3, "[INFO] ShowRedeemTip error , m_pLblBkg is null");
    return;
  }
  tipBackground_->SetVisible(show);
  if (closeTip_) closeTip_->SetVisible(show);
  if (tip_) tip_->SetVisible(show);
}

void CMaskWnd::PopRedeemTips(const std::u16string& text) {
  if (!tip_) {
    NUV_LOG(3, "[INFO] ShowRedeemTip error , m_pLblTip is null");
    return;
  }
  Manager().SetTimer(tip_, kMaskTipTimer, kTipDurationMs);
  // The measured size is only logged. The label keeps its own width and wraps its text through
  // wordbreak.
  const SkinUI::Size size = Manager().MeasureText(kTipFont, text, tip_->GetFloatPos().Width());
  NUV_LOG(3, "[INFO] PopRedeemTips width = %d,height = %d", size.cx, size.cy);
  tip_->SetAttribute(u"wordbreak", u"true");
  tip_->SetText(text);
  ShowRedeemTip(true);
}

void CMaskWnd::Notify(SkinUI::Notification& n) {
  if (n.type == SkinUI::kNotifyTimer && n.sender == tip_ && n.wParam == kMaskTipTimer) {
    ShowRedeemTip(false);
    Manager().KillTimer(tip_, kMaskTipTimer);
  } else if (n.type == SkinUI::kNotifyClick && n.sender) {
    if (n.sender == minimize_) {
      // Synchronously, so the owner has minimised (and hidden us) when the click ends.
      if (SkinUI::WindowBase* owner = OwnerWindow()) owner->Send(WM_MASK_MINIMIZE);
    } else if (n.sender == closeTip_) {
      ShowRedeemTip(false);
      // A later tip must not be cut short by this one's timer.
      Manager().KillTimer(tip_, kMaskTipTimer);
    }
  }
}

int64_t CMaskWnd::HandleMessage(const SkinUI::Message& message, bool& handled) {
  handled = false;
  // The mask drags the owner with it. Align's guards stop the owner's answering move from coming
  // back.
  if (message.id == SkinUI::kWmMove) {
    if (SkinUI::WindowBase* owner = OwnerWindow()) Align(*owner, *this);
    return 0;
  }
  // The owner decides when the overlay goes; a window manager's close must not leave it dangling.
  if ((message.id == SkinUI::kWmSysCommand && message.wParam == SkinUI::kScClose) ||
      message.id == SkinUI::kWmClose) {
    handled = true;
    return 0;
  }
  return DialogWindow::HandleMessage(message, handled);
}

void CMaskWnd::FollowOwner() {
  if (SkinUI::WindowBase* owner = OwnerWindow()) Align(*this, *owner);
}

SkinUI::WindowBase* CMaskWnd::OwnerWindow() const {
  return ownerHandle_ ? SkinUI::WindowBase::FromHandle(ownerHandle_) : nullptr;
}

// Stops early when the top-left corners already match, or while an alignment is under way. For
// example, if the mask moves to (100, 50), the owner is moved there too; if the owner's move then
// leads to FollowOwner, both corners are already at (100, 50) and it returns without moving
// anything.
void CMaskWnd::Align(SkinUI::WindowBase& follower, const SkinUI::WindowBase& leader) {
  if (aligning_ || !follower.IsCreated() || !leader.IsCreated()) return;
  const SkinUI::Rect from = follower.GetWindowRect();
  const SkinUI::Rect to = leader.GetWindowRect();
  if (from.left == to.left && from.top == to.top) return;
  aligning_ = true;
  follower.MoveWindow(to.left, to.top);
  aligning_ = false;
}
