// What the window does when the user clicks, picks a language or types a contact.
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "analytics/common_properties.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "lang/language_table.h"
#include "log/simple_log.h"
#include "platform/folder_utils.h"
#include "platform/registry.h"
#include "service/support_reporter.h"
#include "session/config_number.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/edit.h"
#include "ui/browser/web_engine.h"
#include "ui/close_type.h"
#include "ui/install_folder_text.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

// Bounded waits for the init thread, with the window's messages flowing: close, the settings
// toggle and the agreement links wait at most half a second, Install at most five seconds.
constexpr int kShortInitWaitMs = 500;
constexpr int kInstallInitWaitMs = 5000;
// A report that was sent but took longer than this ends the session without the "reported" box;
// only a warning is logged.
constexpr auto kSlowReport = std::chrono::seconds(10);
// 600000 ms (ten minutes) keeps the send-report wait finite if the reporter never returns.
constexpr int kReportWaitMs = 10 * 60 * 1000;

// "/opt/app" becomes "/opt/app/"; a folder already ending in '/' and the empty string are returned
// unchanged.
std::u16string WithTrailingSeparator(std::u16string folder) {
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

// Marks the window busy for the length of a command that waits.
class BusyScope {
 public:
  // Sets the flag only when engage is true and restores the earlier value, not false, on exit. So
  // an area toggle clicked while Install runs (flag already true) leaves the flag true, and the
  // Install scope alone clears it.
  BusyScope(bool& busy, bool engage) : busy_(busy), was_(busy) { busy_ = busy_ || engage; }
  ~BusyScope() { busy_ = was_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
  bool was_;
};

}  // namespace

void NuvWnd::OnClick(SkinUI::Control* sender) {
  if (!sender) return;
  // A control of a page that is not shown cannot be pressed by a user; a script or a stale
  // event must not run its command either.
  if (!sender->IsShownInWindow()) return;
  // The commands that start or end the session wait (for the init thread, a check, a box, the
  // report) with the window's messages flowing; a second one meanwhile, such as a second click
  // on Install while the first starts the run, would run inside the first and is not taken.
  // Showing and hiding the areas may happen at any time.
  const bool sessionCommand = sender == btnClose_ || sender == btnInstall_ || sender == btnRun_ ||
                              sender == btnDownloadPkg_ || sender == btnSendReport_;
  if (sessionCommand && commandBusy_) {
    NUV_LOG(3, "[INFO] NuvWnd click ignored while a command runs.");
    return;
  }
  // The scope lives until the chosen command returns, so every wait, box and nested loop inside
  // that command runs with the flag held.
  BusyScope busy(commandBusy_, sessionCommand);
  // Each branch returns, so one click runs at most one command; a sender matching none of them
  // does nothing.
  if (sender == btnClose_) return OnClose();
  if (sender == btnInstall_) return OnInstallClick();
  if (sender == btnSettings_ || sender == btnDownIcon_ || sender == btnUpIcon_)
    return OnSettingsToggle();
  if (sender == btnEula_) return OnAgreementPage(true);
  if (sender == btnPrivacy_) return OnAgreementPage(false);
  if (sender == btnSelectDir_) {
    NUV_LOG(3, "[INFO] OnClick slect folder.");
    PickInstallFolder();
    return;
  }
  if (sender == btnMinimal_) {
    NUV_LOG(3, "[INFO] OnClick minmal.");
    return MinimizeToTray();
  }
  if (sender == btnRun_) return OnRun();
  if (sender == btnDownloadPkg_) return OnFullPackage();
  if (sender == btnHelp_) return OnHelp();
  if (sender == btnSendReport_) return OnSendReport();
}

// Only whether the lookup finds an "InstallInfo" value for the brand and numeric product ID
// matters; the value read is discarded.
bool NuvWnd::ProductInstalled() const {
  std::u16string value;
  return platform::FindInstalledValue(mgr_.ProductBrand, u"InstallInfo",
                                      static_cast<uint32_t>(DecimalValue(mgr_.ProductID)), value);
}

// The shown page picks the close type. On the before page, an offer result of 1 keeps the window
// open; a result of -1 with no installed product asks for confirmation, and any answer but OK (1)
// keeps the window.
void NuvWnd::OnClose() {
  if (Shown(layBefore_)) {
    NUV_LOG(3, "[INFO] OnClick close, page before.");
    TrackEvent("downloader_click", "button", "close");
    const int offer = ShowRedeem();
    if (offer == 1) return;
    if (offer == -1 && !ProductInstalled()) {
      NUV_LOG(2, "[WARN] OnClick close, get product installed failed!");
      if (ShowMessageBox(MessageBoxType::kWarning, u"", Text(u"tipmsg_close"), Text(u"ok"),
                         Text(u"cancel")) != 1) {
        NUV_LOG(3, "[INFO] OnClick close, tipmsg1 btn cancel.");
        return;
      }
    }
    // Waits at most 500 ms for the init thread before the session ends.
    WaitForInitThread(kShortInitWaitMs);
    return EndSession(CloseType::kCloseBefore);
  }
  if (Shown(layAfter_)) {
    NUV_LOG(3, "[INFO] OnClick close, page after.");
    TrackEvent("downloader_click", "button", "end_close");
    mgr_.OpenFollowUpPages();
    return EndSession(CloseType::kCloseAfter);
  }
  if (Shown(layFailed_)) {
    NUV_LOG(3, "[INFO] OnClick close, page failed.");
    TrackEvent("downloader_click", "button", "close_error_tips");
    return EndSession(CloseType::kCloseFailed);
  }
  // Neither the before, after nor failed page is shown (the download page): the window hides, and
  // the exit runs later from the message loop after this click returns.
  ShowWindow(false);
  Post(WM_EXIT_APP);
}

void NuvWnd::OnInstallClick() {
  NUV_LOG(3, "[INFO] OnClick install.");
  WaitForInitThread(kInstallInitWaitMs);
  TrackEvent("downloader_click", "button", "install");
  // Install goes ahead when the box is already checked or the privacy box answers 1; any other
  // answer only logs.
  if (AgreementChecked() || ShowPrivacyBox() == 1) {
    StartInstall();
    return;
  }
  NUV_LOG(3, "[INFO] OnClick install. user not agree privacy and eula");
}

// Order matters. The blink timer stops first, then the init wait, the installed-version question
// and the running-product check. The download is marked started and JoinExp set before the folder
// check, so they stay set even when the folder check stops the install.
bool NuvWnd::StartInstall() {
  if (btnRun_) Manager().KillTimer(btnRun_, kBlinkTimer);
  WaitForInitThread(kInstallInitWaitMs);
  if (!ConfirmInstalledVersion()) return false;
  if (ProductRunning()) return false;
  GetReportDataStore().SetDownloadStarted(true);
  analytics::GetCommonProperties().SetText("isjoinexp", "1");
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    mgr_.JoinExp = u"1";
  }
  if (!CheckInstallFolder()) return false;

  // Read again after the check, because CheckInstallFolder may have replaced the folder through
  // PickInstallFolder.
  const std::u16string folder =
      editInstallDir_ ? TrimWhiteSpace(editInstallDir_->GetText()) : std::u16string();
  NUV_LOG(3, "[INFO] install path=[%s].", WideToUtf8(folder).c_str());
  if (!MakeInstallFolder(folder)) return false;
  // MakeInstallFolder passes an empty folder, so an empty field leaves InstallPath as it was.
  if (!folder.empty()) {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    mgr_.InstallPath = WithTrailingSeparator(folder);
  }
  // The install only starts from the posted message, which shows the download page and starts the
  // download thread once this click has returned.
  Post(WM_START_DOWNLOAD);
  return true;
}

void NuvWnd::OnSettingsToggle() {
  NUV_LOG(3, "[INFO] OnClick ext_btn.");
  // At the expanded height the area closes; at any other height the settings area opens.
  ShowExtendAera(windowHeight_ == ExpandedHeight() ? kExtendNone : kExtendSettings);
  WaitForInitThread(kShortInitWaitMs);
  TrackEvent("downloader_click", "button", "settings");
}

void NuvWnd::OnAgreementPage(bool licence) {
  NUV_LOG(3, licence ? "[INFO] OnClick license." : "[INFO] OnClick privacy.");
  const std::u16string url = licence ? UserAgreementUrl() : PrivacyAgreementUrl();
  if (!url.empty()) {
    OpenPage(url);
  } else if (!WebViewsShowPages()) {
    // No view to show the licence page in (no WebKit): the desktop user's browser shows it.
    OpenPage(LicencePageUrl(licence ? kExtendLicense : kExtendPrivacy));
  } else if (windowHeight_ == kLicenseHeight &&
             (extendMode_ == kExtendLicense || extendMode_ == kExtendPrivacy) &&
             extendMode_ == (licence ? kExtendLicense : kExtendPrivacy)) {
    // Clicking the same link while its own part of the licence view is open closes the area. The
    // other link, or a closed area, switches the view to the requested part.
    ShowExtendAera(kExtendNone);
  } else {
    ShowExtendAera(licence ? kExtendLicense : kExtendPrivacy);
  }
  WaitForInitThread(kShortInitWaitMs);
  TrackEvent("downloader_click", "button", licence ? "eula" : "privacy_policy");
}

// Cancel, an empty pick or the administrator-folder refusal returns false and leaves both the edit
// and InstallPath untouched. An accepted "/srv/x" is shown and stored as "/srv/x/".
bool NuvWnd::PickInstallFolder() {
  const std::u16string current = editInstallDir_ ? editInstallDir_->GetText() : u"";
  std::optional<std::u16string> picked = PickFolder(Text(u"SelectFolderTip"), current);
  if (!picked || picked->empty()) return false;
  if (!AdminFolderAllowed(*picked)) return false;
  const std::u16string folder = WithTrailingSeparator(*picked);
  if (editInstallDir_) editInstallDir_->SetText(folder);
  std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
  mgr_.InstallPath = folder;
  return true;
}

// The button is disabled first, so a second click cannot start the product again. Follow-up pages
// open only when the start succeeds, but the close type and the exit are the same either way.
void NuvWnd::OnRun() {
  NUV_LOG(3, "[INFO] OnClick run.");
  TrackEvent("downloader_click", "button", "start_product");
  if (btnRun_) btnRun_->SetEnabled(false);
  ShowWindow(false);
  RemoveTrayIcon();
  if (mgr_.StartProduct()) {
    NUV_LOG(3, "[INFO] OnClick run, open product page.");
    mgr_.OpenFollowUpPages();
  }
  SetCloseType(CloseType::kRun);
  Post(WM_EXIT_APP);
}

// Ends nothing: the close type is recorded for whichever exit comes later, and the window stays
// up.
void NuvWnd::OnFullPackage() {
  NUV_LOG(3, "[INFO] on download pgk.");
  TrackEvent("downloader_click", "button", "re-download");
  SetCloseType(CloseType::kFullPackage);
  mgr_.OpenPackagePage();
}

void NuvWnd::OnHelp() {
  NUV_LOG(3, "[INFO] on help");
  TrackEvent("downloader_click", "button", "help");
  mgr_.OpenInstallErrorPage();
}

void NuvWnd::OnSendReport() {
  NUV_LOG(3, "[INFO] on send report");
  TrackEvent("downloader_click", "button", "send_error_report");
  mgr_.SessionSummary();
  const std::u16string contact = editContact_ ? editContact_->GetText() : u"";
  const std::u16string remark = editRemark_ ? editRemark_->GetText() : u"";

  analytics::CommonProperties& props = analytics::GetCommonProperties();
  const std::string productId = props.Get("product_id");
  // Falls back to "xmlprodcutver" when "prodcutver" is empty; either may still be empty, and then
  // no version is set on the reporter.
  std::string version = props.Get("prodcutver");
  if (version.empty()) version = props.Get("xmlprodcutver");
  const std::string downcode = props.Get("downcode");
  const std::string installcode = props.Get("installcode");

  const std::u16string subject = u"NUV Install Failed";
  const std::u16string body =
      Utf8ToWide("download error_code=[ " + downcode + " ];" + "install  error_code=[ " +
                 installcode + " ].\r\n\r\n") +
      remark + u"\r\n\r\n";
  // The installer log is attached only for a real install code: "" or "0" attaches nothing, "1603"
  // attaches it.
  const bool attachInstallerLog = !installcode.empty() && installcode != "0";
  const std::u16string attachment =
      attachInstallerLog ? GetReportDataStore().InstallerLogPath() : std::u16string();

  // The window stays up while the report travels and says so: a user who pressed the button
  // learns that it was sent, or that it was not, before the program ends.
  ShowReportSending();
  const auto start = std::chrono::steady_clock::now();
  // Both flags are captured by reference. The join below happens before they go out of scope, even
  // when the loop gave up at its time limit.
  std::atomic<bool> done{false};
  bool sent = false;
  std::thread sender([&] {
    CSupportReporter reporter;
    if (!productId.empty()) reporter.SetTicketProductId(productId);
    if (!version.empty()) reporter.SetProductVersion(version);
    reporter.SetTicketText(subject, body, contact);
    sent = reporter.SendReport(attachment);
    done = true;
    // An empty task is enough to make RunLoopUntil check done() again instead of waiting for its
    // next message.
    PostTask([] {});  // wakes the wait below at once
  });
  // The reporter's requests carry their own time limits; this bound only keeps the wait finite.
  RunLoopUntil([&done] { return done.load(); }, kReportWaitMs);
  sender.join();
  const auto took = std::chrono::steady_clock::now() - start;

  // Three outcomes: sent quickly shows the info box, sent slowly is only logged, and failure shows
  // the error box. All three then end the session as kSendReport.
  if (sent) {
    TrackEvent("sent_log_pop");
    if (took > kSlowReport) {
      NUV_LOG(2, "[WARN] report error log, takes more than 10 seconds.");
    } else {
      ShowMessageBox(MessageBoxType::kInformation, u"", Text(u"reported_tip"), Text(u"ok"), u"");
    }
  } else {
    NUV_LOG(1, "[ERROR] report error log failed!");
    ShowMessageBox(MessageBoxType::kError, u"", Text(u"report_failed_tip"), Text(u"ok"), u"");
  }
  EndSession(CloseType::kSendReport);
}

// Each control is checked for null, since any of them may be missing from the skin. The contact
// line is looked up by name because no field holds it.
void NuvWnd::ShowReportSending() {
  if (SkinUI::Control* line = FindControl(u"lbl_contact"))
    line->SetText(Text(u"report_sending_tip"));
  for (SkinUI::Control* c : std::initializer_list<SkinUI::Control*>{
           btnSendReport_, editContact_, editRemark_, btnHelp_, btnDownloadPkg_})
    if (c) c->SetEnabled(false);
}

// An empty item text (no selection) changes nothing. Otherwise the name goes to the session's
// SelectLang under the lock and becomes the table's current language; nothing here refreshes the
// shown texts.
void NuvWnd::OnLanguageSelected() {
  if (!cmbLanguage_) return;
  const std::u16string name = cmbLanguage_->GetItemText(cmbLanguage_->GetCurSel());
  if (name.empty()) return;
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    mgr_.SelectLang = name;
  }
  strings_.SetCurrentLanguageName(name);
}

// Send report is enabled only while the contact holds non-whitespace text: "  " disables it, "a@b"
// enables it.
void NuvWnd::OnContactChanged() {
  if (!editContact_ || !btnSendReport_) return;
  btnSendReport_->SetEnabled(!TrimWhiteSpace(editContact_->GetText()).empty());
}
