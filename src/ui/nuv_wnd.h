// NuvWnd: the installer's main window and the hub of a run. Its four pages (before, download,
// after, failed) live in one frame with an expandable settings / licence area below; its commands
// drive the session controller, whose notifications come back through NuvNotifyHandler; its worker
// threads prepare the session, start the downloads and watch the installations.
//
// Threads: controls are touched on the window thread only. The controller calls the three
// notification handlers from its threads; they decide retries there (the budget is safe for
// that) and hand every visible effect to the window thread. Workers that need a control's value
// or must change one use Invoke / PostTask. The window joins its workers when it goes away, so
// none of them outlives it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/nuv_task.h"
#include "toolkit/window/window_base.h"
#include "ui/browser/web_browser_ex.h"
#include "ui/dialogs/dialog_owner.h"
#include "ui/dialogs/message_box_layout.h"
#include "ui/progress_model.h"
#include "ui/retry_budget.h"
#include "ui/retry_notice.h"

class NuvMgr;
class LanguageTable;
class CMaskWnd;
enum class CloseType : int;

namespace SkinUI {
class Button;
class CheckBox;
class Combo;
class Container;
class Control;
class Edit;
class Label;
class Progress;
class RichEdit;
}  // namespace SkinUI

class NuvWnd : public SkinUI::WindowBase,
               public NuvNotifyHandler,
               public DialogOwner,
               public CWebBrowserEventHandler {
 public:
  // Client heights of the window: pages, settings area (with the companion row), licence view.
  static constexpr int kPageHeight = 400;
  static constexpr int kSettingsHeight = 440;
  static constexpr int kSettingsWithCompanionHeight = 472;
  static constexpr int kLicenseHeight = 536;

  // What the extendable area shows.
  enum ExtendMode { kExtendNone = 0, kExtendSettings = 1, kExtendLicense = 2, kExtendPrivacy = 3 };

  NuvWnd(NuvMgr& mgr, LanguageTable& strings);
  ~NuvWnd() override;

  // ======== The window base.
  std::u16string ClassName() const override { return u"NUV"; }
  std::u16string SkinFile() const override { return u"skin.xml"; }
  std::unique_ptr<SkinUI::Control> CreateControl(std::u16string_view className) override;
  void InitWindow() override;
  void Notify(SkinUI::Notification& notification) override;
  bool MessageFilter(const SkinUI::Message& key) override;
  int64_t HandleMessage(const SkinUI::Message& message, bool& handled) override;
  SkinUI::HitArea HitTest(SkinUI::Point clientPoint) override;
  void OnFinalMessage() override;

  // ======== The controller's notifications (its threads).
  void OnFinished(NuvTask& task, int32_t code) override;
  void OnDownloadProgress(int64_t total, int64_t downloaded, int32_t taskCount,
                          int32_t reporting) override;
  void OnInstall(NuvTask& task, int32_t code) override;

  // ======== What the dialogs need of their owner.
  SkinUI::WindowBase& OwnerWindow() override { return *this; }
  const LanguageTable& Strings() const override { return strings_; }
  std::u16string PrivacyAgreementUrl() const override;
  std::u16string UserAgreementUrl() const override;
  void OpenPage(const std::u16string& url) override;
  bool AgreementChecked() const override;
  int ShowPrivacyBox() override;
  void StoreRedeemEmail(const std::string& email) override;
  void TrackEvent(const std::string& name, const std::string& key = {},
                  const std::string& value = {}) override;
  void TrackPopClick(const std::string& page, const std::string& button) override;

  // ======== The browser events of the banner view.
  void OnNavigateError(CWebBrowserExUI& browser, const std::u16string& url) override;
  void OnDocumentComplete(CWebBrowserExUI& browser, const std::u16string& url) override;
  void GetHostInfo(DocHostInfo& info) override;

  // ======== Pages and areas (window thread).
  void ShowBeforePage();
  void ShowDownloadPage();
  void ShowAfterPage();
  void ShowFailedPage();
  void ShowExtendAera(int flag);
  // The licence page at its licence or privacy part (kExtendLicense / kExtendPrivacy).
  std::u16string LicencePageUrl(int flag) const;
  void FilterLanglist(const std::u16string& languages);
  void LayoutAgreeLine();
  // A modal message box owned by the window (texts already looked up); 1 OK, 2 cancel, 8 close.
  int ShowMessageBox(MessageBoxType type, const std::u16string& title,
                     const std::u16string& content, const std::u16string& okText,
                     const std::u16string& cancelText);
  void MinimizeToTray();

  // For tests and the demo driver: the run's state as the window sees it.
  int WindowHeight() const { return windowHeight_; }
  int ExtendMode() const { return extendMode_; }
  int RetriesUsed() const { return retries_.Used(); }
  bool Closing() const { return closing_.load(); }
  bool TrayExitChosen() const { return trayExit_.load(); }
  bool InitDone() const { return initDone_.load(); }
  bool BannerLoaded() const { return bannerLoaded_.load(); }
  bool BannerFailed() const { return bannerFailed_.load(); }

 private:
  // ---- Initialisation and texts (nuv_wnd_init.cpp).
  void FindControls();
  void FillTexts();
  // Accessible names (tooltips) of the controls without a text, and of the mask's buttons.
  void NameControls();
  void NameMaskControls();
  void LayoutRetryLine();
  // Where the main product's package lies once downloaded (the after page names it).
  std::u16string SavedPackagePath() const;
  void FitFailedPageButtons();
  // Shows the rows of the extendable area for one of its modes and gives the window that height.
  void ArrangeExtendArea(bool folderRow, bool companionRow, bool licenseView, int height);
  // The white ground under the pages reaches the bottom of a window this high.
  void CoverWithGround(int height);
  // Whether the session's dependents hold the companion application for the fork instance
  // (read once the server's configuration is merged, by the init thread).
  bool SessionOffersCompanion() const;
  std::u16string CompanionCheckText() const;
  int ExpandedHeight() const;

  // ---- Commands (nuv_wnd_commands.cpp).
  void OnClick(SkinUI::Control* sender);
  void OnClose();
  void OnInstallClick();
  // Checks, stores the folder and posts WM_START_DOWNLOAD; false when a check stopped it.
  bool StartInstall();
  void OnSettingsToggle();
  void OnAgreementPage(bool licence);
  void OnSelectFolder();
  void OnRun();
  void OnFullPackage();
  void OnHelp();
  void OnSendReport();
  // The failed page while the error report is on its way: the line above the contact says so
  // and nothing on the page can be pressed.
  void ShowReportSending();
  void OnLanguageSelected();
  void OnContactChanged();
  // The folder picker with the administrator-folder rule; the chosen folder (ends in '/'), or
  // nothing when cancelled or refused. The folder is shown and stored.
  bool PickInstallFolder();
  // The product has an installation record on this machine.
  bool ProductInstalled() const;

  // ---- Checks before a download (nuv_wnd_checks.cpp).
  bool AdminFolderAllowed(const std::u16string& folder);
  bool ConfirmInstalledVersion();
  bool ProductRunning();
  bool CheckInstallFolder();
  // Creates the folder the check passed (nothing for an empty one), each level only where nobody
  // else can change it; the "errmsg_pathnoexist" box when that fails.
  bool MakeInstallFolder(const std::u16string& folder);

  // ---- Progress, tray and taskbar (nuv_wnd_progress.cpp).
  void OnProgressTick();
  void OnBlinkTick();
  void SetTaskbarProgress(bool normal, int percent);
  void BlinkTaskbar(bool full);
  void OnTrayNotify(uint64_t lParam);
  void RestoreFromTray();
  void ShowTrayMenu();
  void RemoveTrayIcon();
  // A tray format filled with the product name (and the percentage with its sign).
  std::u16string TrayText(const std::u16string& format, bool withPercent) const;
  // The icon's record; a non-empty balloon text is shown once, titled with the product name.
  SkinUI::TrayIconData TrayRecord(const std::u16string& balloon) const;

  // ---- Worker threads (nuv_wnd_threads.cpp).
  void StartInitThread();
  void StartDownloadThread();
  void InitThread();
  void DownloadThread();
  void InstallWatcher();
  // The banner steps at the end of the download thread: the navigation, the protocol value and
  // the wait for the document (download thread).
  void RunBanner();
  // WM_BANNER_READY: shows the banner while the download page is up and tells the page.
  void OnBannerReady();
  // Waits on the window thread for the init thread, keeping the window's messages flowing.
  void WaitForInitThread(int milliseconds);
  // Lets the init thread finish the task list, at most that long, while the loop runs on; true
  // when the list may be read (complete, or never started).
  bool WaitForPlan(int milliseconds);
  // Runs the window's loop until done() or the time is up.
  void RunLoopUntil(const std::function<bool()>& done, int milliseconds);
  bool InitThreadRunning() const;
  // The code of the session's language ("ENG", ...); any thread.
  std::u16string SessionLanguageCode() const;
  void JoinWorkers();

  // ---- Session messages and the exit path (nuv_wnd_session.cpp).
  // The retry rule shared by download and install failures (any thread).
  void RetryOrGiveUp(NuvTask& task, int32_t code, bool install);
  void GiveUp(int32_t taskId, int32_t code, bool install);
  // The failed page's line that names the cause of the last failure.
  void ShowFailureCause(const NuvTask* task, int32_t code, bool install);
  void AskForDiskSpace(int32_t taskId, int32_t code);
  void OnInstallDone();
  void OnTrayExit();
  void OnSystemClose();
  void OnApplyFinish();
  void OnExitApp();
  void CloseNUV();
  void SetCloseType(CloseType type);
  // Hides the window and ends the session.
  void EndSession(CloseType type);

  // ---- Dialogs and the retention offer (nuv_wnd_dialogs.cpp).
  int ShowRedeemBox(const std::u16string& content);
  int ShowRedeem();
  bool DownloadPageShown() const;
  void StartApplyThread();

  std::u16string Text(const char16_t* key) const;
  bool Shown(SkinUI::Control* control) const;

  NuvMgr& mgr_;
  LanguageTable& strings_;

  // Controls of the skin (window thread; never owned).
  SkinUI::Control* layMain_ = nullptr;
  SkinUI::Control* layCaption_ = nullptr;
  SkinUI::Button* btnClose_ = nullptr;
  SkinUI::Button* btnMinimal_ = nullptr;
  SkinUI::Control* layBefore_ = nullptr;
  SkinUI::Button* btnInstall_ = nullptr;
  SkinUI::CheckBox* cbxAgree_ = nullptr;
  SkinUI::Control* lblAgree_ = nullptr;
  SkinUI::Control* btnPrivacy_ = nullptr;
  SkinUI::Control* lblAnd_ = nullptr;
  SkinUI::Control* btnEula_ = nullptr;
  SkinUI::Control* lblTail_ = nullptr;
  SkinUI::Control* lblTail2_ = nullptr;
  SkinUI::Control* btnSettings_ = nullptr;
  SkinUI::Control* btnDownIcon_ = nullptr;
  SkinUI::Control* btnUpIcon_ = nullptr;
  SkinUI::Control* lblInstallDir_ = nullptr;
  SkinUI::Control* lblFolderBk_ = nullptr;
  SkinUI::Edit* editInstallDir_ = nullptr;
  SkinUI::Control* btnSelectDir_ = nullptr;
  SkinUI::CheckBox* cbxExtInstall_ = nullptr;
  SkinUI::Control* lblLanguage_ = nullptr;
  SkinUI::Combo* cmbLanguage_ = nullptr;
  SkinUI::Control* extLayout_ = nullptr;
  SkinUI::Control* layDownload_ = nullptr;
  CWebBrowserExUI* webBanner_ = nullptr;
  SkinUI::Progress* progressDownload_ = nullptr;
  SkinUI::Control* lblProgressTip_ = nullptr;
  SkinUI::Control* lblProgressValue_ = nullptr;
  SkinUI::Control* lblWaitForTimeTip_ = nullptr;
  SkinUI::Control* layAfter_ = nullptr;
  SkinUI::Button* btnRun_ = nullptr;
  SkinUI::Edit* editPackage_ = nullptr;
  SkinUI::Control* layFailed_ = nullptr;
  SkinUI::Control* lblTitle_ = nullptr;
  SkinUI::Edit* editContact_ = nullptr;
  SkinUI::Edit* editRemark_ = nullptr;
  SkinUI::Control* btnDownloadPkg_ = nullptr;
  SkinUI::Control* btnHelp_ = nullptr;
  SkinUI::Control* btnSendReport_ = nullptr;
  SkinUI::Control* layLicense_ = nullptr;
  CWebBrowserExUI* webLicense_ = nullptr;
  // The licence view's event handler (default context menu, its own host settings).
  CWebBrowserEventHandlerEx licenseHandler_;

  // Window-thread state.
  std::u16string trayTip1_, trayTip2_, trayTip3_;
  SkinUI::Rect initialRect_;
  int windowHeight_ = kPageHeight;
  int extendMode_ = kExtendNone;
  std::u16string initialLanguage_;
  std::unique_ptr<CMaskWnd> mask_;
  int blinkCount_ = 0;
  bool trayAdded_ = false;
  bool modalOpen_ = false;
  // Set while a command that starts or ends the session runs (it may wait with the messages
  // flowing): a second such click (a second Install while a run starts) is not taken meanwhile.
  bool commandBusy_ = false;
  bool licenseLoaded_ = false;
  uint16_t shownPercent_ = 0;  // the last tick's percentage (tray texts)
  bool companionOffered_ = false;  // set by the init thread's window step
  std::vector<SkinUI::IconImage> appIcon_;

  // Shared with the workers and the controller's threads.
  ProgressModel progress_;
  RetryBudget retries_;
  RetryNotice retryNotice_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> trayExit_{false};
  std::atomic<bool> bannerLoaded_{false};
  std::atomic<bool> bannerFailed_{false};
  std::atomic<bool> failedPageShown_{false};

  // Workers: started and joined on the window thread.
  std::thread initThread_;
  bool initStarted_ = false;  // window thread: the init thread runs at most once
  std::atomic<bool> initDone_{false};
  std::atomic<bool> planDone_{false};  // the init thread's plan (the task list) is complete
  std::vector<std::thread> downloadThreads_;
  std::thread installThread_;
  std::thread applyThread_;
  std::mutex wakeLock_;  // with wake_, lets the install watcher's pause end at once on exit
  std::condition_variable wake_;
};
