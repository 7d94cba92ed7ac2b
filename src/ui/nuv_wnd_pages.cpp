// The four pages in one frame, the expandable area below them and the mask window that carries
// the minimise button while the download page hides the caption strip.
#include "analytics/usage_tracker.h"
#include "log/simple_log.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/progress.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"

namespace {

void SetShown(SkinUI::Control* control, bool shown) {
  if (control) control->SetVisible(shown);
}

}  // namespace

void NuvWnd::ShowBeforePage() {
  SetShown(layBefore_, true);
  SetShown(layCaption_, true);
  SetShown(layDownload_, false);
  windowHeight_ = kPageHeight;
  ResizeClient(initialRect_.Width(), kPageHeight);
  if (mask_) mask_->ShowWindow(false, false);
  blinkCount_ = 0;
  if (btnRun_) Manager().SetTimer(btnRun_, kBlinkTimer, 500);
}

void NuvWnd::ShowDownloadPage() {
  SetShown(layBefore_, false);
  SetShown(layCaption_, false);
  SetShown(layDownload_, true);
  // The licence view belongs to the start page's area.
  SetShown(layLicense_, false);
  extendMode_ = kExtendNone;
  windowHeight_ = kPageHeight;
  ResizeClient(initialRect_.Width(), kPageHeight);
  if (btnRun_) Manager().KillTimer(btnRun_, kBlinkTimer);
  if (!mask_) {
    mask_ = std::make_unique<CMaskWnd>();
    if (mask_->CreateOver(*this) == 0) {
      NUV_LOG(2, "[WARN] NuvWnd mask window not created.");
      mask_.reset();
    }
    NameMaskControls();
  }
  if (mask_ && IsVisible()) mask_->ShowWindow(true, false);
}

void NuvWnd::ShowAfterPage() {
  SetShown(layBefore_, false);
  SetShown(layCaption_, true);
  SetShown(layDownload_, false);
  SetShown(layAfter_, true);
  windowHeight_ = kPageHeight;
  ResizeClient(initialRect_.Width(), kPageHeight);
  if (mask_) mask_->ShowWindow(false, false);
  if (editPackage_) {
    editPackage_->SetText(Text(u"Lbl_offlineInstaller") + u" " + SavedPackagePath());
    editPackage_->SetVisible(true);
  }
  TrackEvent("downloader_finish_pop");
}

std::u16string NuvWnd::SavedPackagePath() const {
  // The finished package carries the name its download was saved under; the run
  // configuration's path is the partial file's, which the download renamed away.
  for (const std::unique_ptr<NuvTask>& task : mgr_.tasks) {
    if (task->type != kTaskProduct) continue;
    const std::u16string saved = task->SavePath();
    if (!saved.empty()) return saved;
  }
  std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
  std::u16string path = mgr_.TmpPackagePath;
  constexpr std::u16string_view kPartialSuffix = u".~P2S";
  if (path.size() >= kPartialSuffix.size() &&
      std::u16string_view(path).substr(path.size() - kPartialSuffix.size()) == kPartialSuffix)
    path.resize(path.size() - kPartialSuffix.size());
  return path;
}

void NuvWnd::ShowFailedPage() {
  SetShown(layBefore_, false);
  SetShown(layCaption_, true);
  SetShown(layDownload_, false);
  SetShown(layAfter_, false);
  SetShown(layFailed_, true);
  failedPageShown_ = true;
  wake_.notify_all();
  if (lblTitle_) lblTitle_->SetText(mgr_.EffectiveProductName());
  if (mask_) mask_->ShowWindow(false, false);
  if (progressDownload_) Manager().KillTimer(progressDownload_, kProgressTimer);
  TrackEvent("downloader_error_pop");
}

void NuvWnd::ArrangeExtendArea(bool folderRow, bool companionRow, bool licenseView, int height) {
  // The arrow points down while the settings rows are closed.
  SetShown(btnUpIcon_, folderRow);
  if (!folderRow && (height != kPageHeight || windowHeight_ != kPageHeight))
    SetShown(btnDownIcon_, true);
  if (folderRow) SetShown(btnDownIcon_, false);
  for (SkinUI::Control* c : std::initializer_list<SkinUI::Control*>{lblInstallDir_, lblFolderBk_,
                                                                    editInstallDir_, btnSelectDir_})
    SetShown(c, folderRow);
  SetShown(cbxExtInstall_, companionRow);
  SetShown(layLicense_, licenseView);
  // The language row is never offered in this version.
  SetShown(cmbLanguage_, false);
  SetShown(lblLanguage_, false);
  windowHeight_ = height;
  CoverWithGround(height);
  ResizeClient(initialRect_.Width(), height);
}

void NuvWnd::CoverWithGround(int height) {
  // The skin's white ground ends at 440 pixels, and the window's own background colour is a
  // loud cyan: a taller settings area (the companion row) would show a band of it.
  SkinUI::Control* ground = FindControl(u"lab_bk0");
  if (!ground || ground->GetFloatPos().Height() >= height) return;
  const SkinUI::Rect pos = ground->GetFloatPos();
  ground->SetFloatPos({pos.left, pos.top, pos.right, pos.top + height});
}

std::u16string NuvWnd::LicencePageUrl(int flag) const {
  return mgr_.EffectiveLicenseUrl() + (flag == kExtendLicense ? u"#license" : u"#privacy");
}

void NuvWnd::ShowExtendAera(int flag) {
  NUV_LOG(3, "[INFO] ShowExtendAera, flag=[%d].", flag);
  switch (flag) {
    case kExtendNone:
      ArrangeExtendArea(false, false, false, kPageHeight);
      extendMode_ = kExtendNone;
      return;
    case kExtendSettings: {
      const int expanded = ExpandedHeight();
      if (windowHeight_ != expanded)
        ArrangeExtendArea(true, expanded == kSettingsWithCompanionHeight, false, expanded);
      return;
    }
    case kExtendLicense:
    case kExtendPrivacy:
      if (webLicense_) {
        webLicense_->SetHomePage(LicencePageUrl(flag));
        webLicense_->NavigateHomePage();
      }
      if (windowHeight_ != kLicenseHeight) ArrangeExtendArea(false, false, true, kLicenseHeight);
      extendMode_ = flag;
      return;
    default:
      return;
  }
}
