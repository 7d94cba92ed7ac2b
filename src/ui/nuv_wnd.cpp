#include "ui/nuv_wnd.h"

#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "lang/language_table.h"
#include "log/simple_log.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/edit.h"
#include "toolkit/skin/attribute_values.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

// The text of a WM_COPYDATA: UTF-16 up to its terminating NUL, or the whole data when a sender
// left it unterminated (an odd last byte is dropped).
std::u16string CopyDataText(const std::string& data) {
  std::u16string text = Utf16LeBytesToWide(std::string_view(data.data(), data.size() & ~size_t{1}));
  if (size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return text;
}

}  // namespace

NuvWnd::NuvWnd(NuvMgr& mgr, LanguageTable& strings) : mgr_(mgr), strings_(strings) {
  mgr_.notifyHandler.Set(this);
}

NuvWnd::~NuvWnd() {
  mgr_.notifyHandler.Remove(this);
  JoinWorkers();
}

std::unique_ptr<SkinUI::Control> NuvWnd::CreateControl(std::u16string_view className) {
  if (SkinUI::EqualsNoCase(className, u"WebBrowserEx")) return std::make_unique<CWebBrowserExUI>();
  return nullptr;
}

std::u16string NuvWnd::Text(const char16_t* key) const { return strings_.Text(key); }

bool NuvWnd::Shown(SkinUI::Control* control) const { return control && control->IsVisible(); }

void NuvWnd::Notify(SkinUI::Notification& n) {
  if (n.type == SkinUI::kNotifyClick) {
    OnClick(n.sender);
    return;
  }
  if (n.type == SkinUI::kNotifyItemSelect) {
    if (n.sender && n.sender == cmbLanguage_) OnLanguageSelected();
    return;
  }
  if (n.type == SkinUI::kNotifyTextChanged) {
    if (n.sender && n.sender == editContact_) OnContactChanged();
    return;
  }
  if (n.type == SkinUI::kNotifyTimer) {
    switch (n.wParam) {
      case kProgressTimer:
        OnProgressTick();
        break;
      case kBlinkTimer:
        OnBlinkTick();
        break;
      case kLicenseTimer:
        // The first tick loads the local licence page; the init thread later only changes the
        // home page.
        Manager().KillTimer(n.sender, kLicenseTimer);
        if (webLicense_ && !licenseLoaded_) {
          licenseLoaded_ = true;
          webLicense_->SetHomePage(mgr_.Url_License);
          webLicense_->NavigateHomePage();
        }
        break;
      default:
        break;
    }
  }
}

bool NuvWnd::MessageFilter(const SkinUI::Message& key) {
  return key.wParam == SkinUI::kVkEscape;  // Escape never closes the window
}

SkinUI::HitArea NuvWnd::HitTest(SkinUI::Point clientPoint) {
  SkinUI::Control* control = Manager().FindControlAt(clientPoint);
  if (!control) return SkinUI::HitArea::Client;
  static constexpr std::u16string_view kDragAreas[] = {
      u"lay_main",  u"lay_caption", u"lay_before", u"lay_downloading",
      u"lay_after", u"lay_failed",  u"ExtLayout"};
  for (std::u16string_view name : kDragAreas)
    if (control->GetName() == name) return SkinUI::HitArea::Caption;
  return SkinUI::WindowBase::HitTest(clientPoint);
}

int64_t NuvWnd::HandleMessage(const SkinUI::Message& message, bool& handled) {
  switch (message.id) {
    case SkinUI::kWmMove:
      if (mask_) mask_->FollowOwner();
      return 0;
    case SkinUI::kWmNcLButtonDblClk:
      handled = true;  // the window never maximises
      return 0;
    case SkinUI::kWmSysCommand:
      if (message.wParam == SkinUI::kScClose) {
        handled = true;
        OnSystemClose();
      }
      return 0;
    case SkinUI::kWmCopyData:
      handled = true;
      if (!message.data.empty())
        GetReportDataStore().AddInstallerMessage(CopyDataText(message.data));
      return 1;
    case SkinUI::kWmCommand:
      if (message.wParam == kTrayExitCommand) {
        handled = true;
        OnTrayExit();
      }
      return 0;
    case SkinUI::kWmInstallerProgress:
      NUV_LOG(3, "[INFO] receive install progress = %d.", static_cast<int>(message.wParam));
      if (progress_.SetInstallerPercent(message.wParam)) retryNotice_.OnInstallerProgress();
      handled = true;
      return 0;
    case WM_START_INIT:
      handled = true;
      StartInitThread();
      return 0;
    case WM_START_DOWNLOAD:
      handled = true;
      ShowDownloadPage();
      StartDownloadThread();
      return 0;
    case WM_INSTALL_DONE:
      handled = true;
      OnInstallDone();
      return 0;
    case WM_START_ALL:
      handled = true;
      Post(WM_START_INIT);
      Post(WM_START_DOWNLOAD);
      return 0;
    case WM_BANNER_READY:
      handled = true;
      OnBannerReady();
      return 0;
    case WM_MASK_MINIMIZE:
      if (!modalOpen_) MinimizeToTray();
      return 0;
    case WM_APPLY_FINISH:
      OnApplyFinish();
      return 0;
    case WM_EXIT_APP:
      handled = true;
      OnExitApp();
      return 0;
    case WM_TRAY_NOTIFY:
      handled = true;
      if (message.wParam == kTrayIconId) OnTrayNotify(static_cast<uint64_t>(message.lParam));
      return 0;
    default:
      return 0;
  }
}

void NuvWnd::OnFinalMessage() {
  closing_ = true;
  wake_.notify_all();
  // No engine or install callback reaches the window from here on; a call already inside it
  // ends before this returns.
  mgr_.notifyHandler.Remove(this);
  if (mask_) mask_->Destroy();
  // The workers may still be in a controller call; they end on `closing` (and their calls to
  // the window return at once now that it is gone).
  JoinWorkers();
  mgr_.RemoveAllTasks();
  delete this;
}

// ---- What the dialogs need.

std::u16string NuvWnd::PrivacyAgreementUrl() const { return mgr_.EffectivePrivacyUrl(); }

std::u16string NuvWnd::UserAgreementUrl() const { return mgr_.EffectiveUserAgreementUrl(); }

void NuvWnd::OpenPage(const std::u16string& url) { mgr_.OpenPage(url, false); }

bool NuvWnd::AgreementChecked() const { return cbxAgree_ && cbxAgree_->IsChecked(); }

void NuvWnd::StoreRedeemEmail(const std::string& email) {
  std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
  mgr_.redeemEmail = email;
}

void NuvWnd::TrackEvent(const std::string& name, const std::string& key,
                        const std::string& value) {
  analytics::GetUsageTracker().TrackEvent(name, key, value);
}

void NuvWnd::TrackPopClick(const std::string& page, const std::string& button) {
  analytics::GetUsageTracker().TrackPopClick(page, button);
}

// ---- The banner view.

void NuvWnd::OnNavigateError(CWebBrowserExUI& browser, const std::u16string& url) {
  // Only the banner's own top-level document counts (engines report no frame errors).
  if (&browser != webBanner_) return;
  NUV_LOG(2, "[WARN] NuvWnd banner navigate error, url=[%s].", WideToUtf8(url).c_str());
  bannerFailed_ = true;
}

void NuvWnd::OnDocumentComplete(CWebBrowserExUI& browser, const std::u16string& url) {
  const std::string userData = WideToUtf8(browser.GetUserData());
  NUV_LOG(3, "[INFO] DocumentComplete userdata = %s", userData.c_str());
  NUV_LOG(3, "[INFO] DocumentComplete: %s", WideToUtf8(url).c_str());
  // The initial "about:blank" (user data still empty) does not count.
  if (!mgr_.EffectiveBannerUrl().empty() && userData == "banner") {
    NUV_LOG(3, "[INFO] DocumentComplete");
    bannerLoaded_ = true;
    wake_.notify_all();
  }
}

void NuvWnd::GetHostInfo(DocHostInfo& info) {
  info.size = 20;
  info.doubleClick = 0;
  info.flags |= kDocHostDialog | kDocHostDisableHelpMenu | kDocHostNo3DBorder | kDocHostScrollNo |
                kDocHostTheme | kDocHostNo3DOuterBorder;
}

void NuvWnd::OnBannerReady() {
  // The download page may have gone since the document completed: then the banner stays hidden.
  if (!webBanner_ || !Shown(layDownload_) || bannerFailed_ || closing_) return;
  webBanner_->SetVisible(true);
  NUV_LOG(3, "[INFO] NuvWnd banner shown.");
  webBanner_->CallScript(u"VTAppInvoke", {page_bridge::kShowContentArgument});
}
