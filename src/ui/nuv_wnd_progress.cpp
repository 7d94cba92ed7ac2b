// The progress bar's tick, the taskbar button (progress and blink) and the tray icon.
#include <string>

#include "log/simple_log.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/progress.h"
#include "toolkit/host/host.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/nuv_wnd.h"
#include "ui/text_format.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

// Runs the window's progress display and its tray icon. OnProgressTick takes one ProgressView from
// progress_ and writes it to the bar, the percent label, the tip line, the taskbar button and,
// once the icon exists, the tray tooltip. It also stores shownPercent_, which TrayText reads
// later. MinimizeToTray hides the window and its mask only after the tray icon is added.
// RestoreFromTray reverses that and removes the icon. OnBlinkTick, called from a timer, flashes
// the taskbar button until the window has focus.
constexpr size_t kTipLimit = 128;      // tooltip buffer, with its terminator
constexpr size_t kBalloonLimit = 255;  // balloon text buffer
constexpr size_t kTitleLimit = 63;     // balloon title buffer
constexpr size_t kTimeTipBuffer = 128;

// Keeps at most buffer - 1 characters so the terminator still fits: with kTitleLimit (63) a
// product name is cut to 62.
std::u16string Cut(std::u16string text, size_t buffer) {
  if (text.size() > buffer - 1) text.resize(buffer - 1);
  return text;
}

// For example, 42 gives u"42%".
std::u16string Percent(int value) { return Utf8ToWide(std::to_string(value)) + u"%"; }

}  // namespace

void NuvWnd::OnProgressTick() {
  const ProgressView view =
      progress_.Tick(mgr_.EffectiveInstallSeconds(), mgr_.packageSize, modalOpen_);
  shownPercent_ = view.shownPercent;
  if (view.takeover) NUV_LOG(3, "[INFO] transfer install progress = %d", view.installerShare);
  if (progressDownload_) progressDownload_->SetValue(view.bar);
  if (lblProgressValue_) lblProgressValue_->SetText(Percent(view.bar));

  const std::u16string remaining =
      FormatLanguageText(Text(view.timeTipKey),
                         {int64_t{view.remainingMinutes}, int64_t{view.remainingSeconds}},
                         kTimeTipBuffer);
  // The time-left label stays hidden on every tick; the time left, or the retry notice, goes to
  // lblProgressTip_ instead.
  if (lblWaitForTimeTip_) lblWaitForTimeTip_->SetVisible(false);
  // While a retry is under way the time left means nothing: the line says what happens.
  const RetryNotice::State retry = retryNotice_.Current();
  const std::u16string line =
      retry.active ? FormatLanguageText(
                         Text(retry.install ? u"retry_install_tip" : u"retry_download_tip"),
                         {int64_t{retry.number}, int64_t{RetryBudget::kMaxRetries}},
                         kTimeTipBuffer)
                   : remaining;
  if (lblProgressTip_) lblProgressTip_->SetText(line);

  SetTaskbarProgress(true, view.taskbar);
  // The empty balloon gives a record with no balloon text or title, so each tick only refreshes
  // the tooltip and never pops a balloon again.
  if (trayAdded_) {
    SkinUI::TrayIconData data = TrayRecord(u"");
    data.tip = Cut(TrayText(trayTip2_, true), kTipLimit);
    ModifyTrayIcon(data);
  }
}

// In the error state the percent is forced to 0.
void NuvWnd::SetTaskbarProgress(bool normal, int percent) {
  SkinUI::WindowBase::SetTaskbarProgress(
      normal ? SkinUI::TaskbarState::Normal : SkinUI::TaskbarState::Error, normal ? percent : 0);
}

void NuvWnd::BlinkTaskbar(bool full) {
  SkinUI::WindowBase::SetTaskbarProgress(SkinUI::TaskbarState::Normal, full ? 100 : 0);
}

void NuvWnd::OnBlinkTick() {
  ++blinkCount_;
  // Ticks 1 to 5 change nothing. Ticks 6 to 11 alternate full (even) and empty (odd). Tick 12 sets
  // full and then resets the count, so the button stays full through the next five ticks.
  if (blinkCount_ > 5) BlinkTaskbar(blinkCount_ % 2 == 0 && blinkCount_ >= 0);
  if (blinkCount_ > 11) blinkCount_ = 0;
  // Focus ends the blink: the button is emptied and the cycle starts over.
  if (HasFocus()) {
    BlinkTaskbar(false);
    blinkCount_ = 0;
  }
}

std::u16string NuvWnd::TrayText(const std::u16string& format, bool withPercent) const {
  const std::u16string name = mgr_.EffectiveProductName();
  if (!withPercent) return FormatLanguageText(format, {name}, kBalloonLimit);
  return FormatLanguageText(format, {name, int64_t{shownPercent_}, std::u16string(u"%")},
                            kBalloonLimit);
}

SkinUI::TrayIconData NuvWnd::TrayRecord(const std::u16string& balloon) const {
  SkinUI::TrayIconData data;
  data.id = kTrayIconId;
  data.callbackMessage = WM_TRAY_NOTIFY;
  data.icon = appIcon_;
  data.balloonText = Cut(balloon, kBalloonLimit);
  data.balloonTitle = balloon.empty() ? u"" : Cut(mgr_.EffectiveProductName(), kTitleLimit);
  data.balloonTimeoutMs = 1000;
  return data;
}

void NuvWnd::MinimizeToTray() {
  std::u16string text;
  if (Shown(layBefore_))
    text = TrayText(trayTip1_, false);
  else if (Shown(layAfter_))
    text = TrayText(trayTip3_, false);
  else
    text = TrayText(trayTip2_, true);
  const SkinUI::TrayIconData data = TrayRecord(text);
  // An icon is added only once. If the system refuses it, the window stays visible, so the user is
  // never left without a way back.
  if (!trayAdded_) trayAdded_ = AddTrayIcon(data);
  if (!trayAdded_) {
    NUV_LOG(2, "[WARN] NuvWnd tray icon refused, the window stays.");
    return;
  }
  ShowWindow(false);
  if (mask_) mask_->ShowWindow(false, false);
}

void NuvWnd::RemoveTrayIcon() {
  if (!trayAdded_) return;
  trayAdded_ = false;
  SkinUI::WindowBase::RemoveTrayIcon(kTrayIconId);
}

void NuvWnd::OnTrayNotify(uint64_t lParam) {
  // The event code is in the low 16 bits of lParam; any other event is ignored.
  switch (static_cast<uint32_t>(lParam & 0xFFFF)) {
    case SkinUI::kWmLButtonUp:
    case SkinUI::kWmLButtonDblClk:
    case SkinUI::kWmRButtonDblClk:
    case SkinUI::kNinBalloonUserClick:
      RestoreFromTray();
      return;
    case SkinUI::kWmRButtonUp:
      ShowTrayMenu();
      return;
    default:
      return;
  }
}

void NuvWnd::RestoreFromTray() {
  Show(IsMinimized() ? SkinUI::ShowCommand::Restore : SkinUI::ShowCommand::Show);
  // Turning topmost on and then off brings the window to the front without leaving it above other
  // windows.
  SetTopmost(true);
  SetTopmost(false);
  CenterOnScreen();
  Activate();
  RemoveTrayIcon();
  // The mask comes back only while the download page is showing, matching the mask that
  // MinimizeToTray hid.
  if (Shown(layDownload_) && mask_) mask_->ShowWindow(true, false);
}

void NuvWnd::ShowTrayMenu() {
  // A chosen item comes back as WM_COMMAND 520 (the tray exit).
  TrackPopupMenu({{kTrayExitCommand, Text(u"TrayMenuTxt")}},
                 SkinUI::CurrentHost().CursorPosition());
}
