// The window's worker threads: the init thread (the session's plan and the analytics client),
// the download thread (one per start of the downloads) and the install watcher (once), and how
// the window thread waits for the init thread without freezing.
#include <chrono>

#include "analytics/common_properties.h"
#include "analytics/usage_tracker.h"
#include "lang/language_table.h"
#include "log/simple_log.h"
#include "platform/registry.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/progress.h"
#include "toolkit/host/host.h"
#include "toolkit/window/message_loop.h"
#include "ui/close_type.h"
#include "ui/install_folder_text.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

constexpr auto kInitSlice = std::chrono::milliseconds(500);
constexpr auto kWatchPause = std::chrono::milliseconds(1000);
// How often a window-thread wait looks at the clock while the loop has nothing else to do.
constexpr auto kWaitTick = std::chrono::milliseconds(20);
// The banner: the user's protocol set of the system's web stack, the pause after raising it,
// and how often the download thread looks whether the document completed.
constexpr char16_t kInternetSettingsKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char16_t kSecureProtocols[] = u"SecureProtocols";
constexpr uint32_t kTls11 = 0x200;
constexpr uint32_t kTls12 = 0x800;
constexpr auto kProtocolPause = std::chrono::milliseconds(300);
constexpr auto kBannerPoll = std::chrono::milliseconds(10);

}  // namespace

// ---------------------------------------------------------------- starting and waiting

void NuvWnd::StartInitThread() {
  if (initStarted_) return;
  initStarted_ = true;
  initThread_ = std::thread([this] { InitThread(); });
}

void NuvWnd::StartDownloadThread() {
  downloadThreads_.emplace_back([this] { DownloadThread(); });
}

std::u16string NuvWnd::SessionLanguageCode() const {
  std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
  return strings_.CodeOfName(mgr_.SelectLang);
}

bool NuvWnd::InitThreadRunning() const { return initStarted_ && !initDone_.load(); }

void NuvWnd::WaitForInitThread(int milliseconds) {
  if (!InitThreadRunning()) return;
  RunLoopUntil([this] { return initDone_.load() || closing_.load(); }, milliseconds);
}

bool NuvWnd::WaitForPlan(int milliseconds) {
  if (!initStarted_ || planDone_) return true;
  RunLoopUntil([this] { return planDone_.load(); }, milliseconds);
  return planDone_;
}

void NuvWnd::RunLoopUntil(const std::function<bool()>& done, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  SkinUI::MessageLoop& loop = SkinUI::MessageLoop::Current();
  // The loop runs on (the init thread's window steps, paints, timers) while the window waits;
  // the tick makes it look at the clock even when nothing else happens.
  const SkinUI::MessageLoop::TimerId tick = loop.AddTimer(kWaitTick, [] {});
  SkinUI::CurrentHost().RunModalLoop(
      [&] { return done() || std::chrono::steady_clock::now() >= deadline; });
  loop.RemoveTimer(tick);
}

void NuvWnd::JoinWorkers() {
  closing_ = true;
  wake_.notify_all();
  if (initThread_.joinable()) initThread_.join();
  for (std::thread& t : downloadThreads_)
    if (t.joinable()) t.join();
  downloadThreads_.clear();
  if (installThread_.joinable()) installThread_.join();
  if (applyThread_.joinable()) applyThread_.join();
}

// ---------------------------------------------------------------- the init thread

void NuvWnd::InitThread() {
  mgr_.PrepareDown();
  planDone_ = true;
  PostTask([] {});  // wakes an exit that waits for the plan
  if (closing_) {
    initDone_ = true;
    return;
  }
  const bool offersCompanion = SessionOffersCompanion();

  Invoke([this, offersCompanion] {
    if (webLicense_) webLicense_->SetHomePage(mgr_.EffectiveLicenseUrl());
    std::u16string folder;
    {
      std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
      if (mgr_.InstallPath.empty()) mgr_.InstallPath = mgr_.installRoot;
      folder = mgr_.InstallPath;
    }
    if (editInstallDir_) editInstallDir_->SetText(folder);
    FilterLanglist(mgr_.EffectiveLanguages());
    companionOffered_ = offersCompanion;
  });

  mgr_.InitUsageTracker(SessionLanguageCode());

  Invoke([this] {
    if (!companionOffered_) return;
    NUV_LOG(3, "[INFO] show ext install.");
    const std::u16string text = CompanionCheckText();
    if (text.empty() || !cbxExtInstall_) return;
    // The language table writes this text with its own font and colour markup.
    cbxExtInstall_->SetRichText(true);
    cbxExtInstall_->SetText(text);
    if (windowHeight_ == kSettingsHeight) ShowExtendAera(kExtendSettings);
  });

  if (!platform::IsWow64() && mgr_.IsNotSupportX86()) {
    Invoke([this] {
      TrackEvent("pop_view", "page", "not_support_x86");
      ShowMessageBox(MessageBoxType::kWarning, Text(u"install_error"), Text(u"not_support_x86"),
                     u"", u"");
      NUV_LOG(3, "[INFO] not support x86, exit!");
      SetCloseType(CloseType::kNoX86Support);
      Post(WM_EXIT_APP);
    });
  }
  initDone_ = true;
  wake_.notify_all();
  PostTask([] {});  // wakes a window-thread wait at once
}

// ---------------------------------------------------------------- the download thread

void NuvWnd::DownloadThread() {
  NUV_LOG(3, "[INFO] NuvWnd Download");
  analytics::GetCommonProperties().SetText("preinstalled", ProductInstalled() ? "1" : "0");

  while (!initDone_) {
    std::unique_lock<std::mutex> hold(wakeLock_);
    wake_.wait_for(hold, kInitSlice, [this] { return initDone_.load() || closing_.load(); });
    if (!initDone_ && closing_) {
      NUV_LOG(2, "[WARN] NuvWnd Download, stop.");
      return;
    }
  }
  NUV_LOG(3, "[INFO] NuvWnd Download, call nuv mgr.");
  if (closing_) return;

  if (mgr_.resumeDownload) {
    bool passed = false;
    Invoke([this, &passed] {
      // The folder is made here as at a first start: one that vanished meanwhile must not be
      // left for someone else to make before the installers run.
      passed = CheckInstallFolder() &&
               MakeInstallFolder(editInstallDir_ ? TrimWhiteSpace(editInstallDir_->GetText())
                                                 : std::u16string());
      if (!passed) {
        NUV_LOG(2, "[WARN] NuvWnd Download, stop resume.");
        ShowBeforePage();
      }
    });
    if (!passed) {
      mgr_.DeleteRunConfig();
      return;
    }
  }

  std::u16string languageName;
  std::u16string languageCode;
  bool languageChanged = false;
  bool companionOffered = false;
  bool companionChecked = false;
  Invoke([&] {
    companionOffered = companionOffered_;
    companionChecked = cbxExtInstall_ && cbxExtInstall_->IsChecked();
    languageName = strings_.CurrentLanguageName();
    languageCode = strings_.CodeOfName(languageName);
    languageChanged = languageName != initialLanguage_;
  });
  if (closing_) return;
  if (companionOffered) {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    mgr_.AgreeExtInstall = companionChecked ? u"1" : u"";
  }
  NUV_LOG(3, "[INFO] lang_name=[%s], lang_code=[%s]", WideToUtf8(languageName).c_str(),
          WideToUtf8(languageCode).c_str());
  if (languageChanged) {
    mgr_.InitUsageTracker(languageCode);
    TrackEvent("language_changed");
  }

  std::u16string folder;
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    folder = mgr_.InstallPath;
  }
  if (folder != mgr_.installRoot && folder != mgr_.installRoot + u"/") {
    NUV_LOG(3, "[INFO] install folder changed 1.");
    TrackEvent("installation_folder_changed");
  }

  mgr_.BuildInstallPara(languageCode);
  for (int32_t type : {kTaskDotnet, kTaskDependent, kTaskProduct}) mgr_.StartDownTask(type);
  mgr_.WriteRunConfig();

  Invoke([this] {
    if (progressDownload_) Manager().SetTimer(progressDownload_, kProgressTimer, 1000);
    if (!installThread_.joinable() && !closing_) {
      NUV_LOG(3, "[INFO] NuvWnd Download, create install thread.");
      installThread_ = std::thread([this] { InstallWatcher(); });
    }
  });
  RunBanner();
}

void NuvWnd::RunBanner() {
  // 1.-2. The address and the user's protocol set.
  const std::u16string url = mgr_.EffectiveBannerUrl();
  NUV_LOG(3, "[INFO] NuvWnd Download, banner url=[%s].", WideToUtf8(url).c_str());
  const uint32_t protocols = platform::ReadUserDword(kInternetSettingsKey, kSecureProtocols);
  bool raised = false;
  if (!url.empty()) {
    // 3. Navigate (the view lives on the window thread).
    bannerFailed_ = false;
    bannerLoaded_ = false;
    if ((protocols & (kTls11 | kTls12)) == 0) {
      NUV_LOG(3, "[INFO] add support tls1.1 & tls1.2.");
      platform::WriteUserDword(kInternetSettingsKey, kSecureProtocols, protocols | kTls11 | kTls12);
      raised = true;
      std::unique_lock<std::mutex> hold(wakeLock_);
      wake_.wait_for(hold, kProtocolPause, [this] { return closing_.load(); });
    }
    Invoke([this, &url] {
      if (!webBanner_) {
        bannerFailed_ = true;
        bannerLoaded_ = true;
        return;
      }
      webBanner_->SetHomePage(url);
      webBanner_->SetUserData(u"banner");
      webBanner_->NavigateHomePage();
    });
  } else {
    // 4. Nothing to show: the picture stays.
    bannerFailed_ = true;
    bannerLoaded_ = true;
  }
  // 5. Until the session ends: once the document completed, show it (the window thread checks
  // that the download page is still up) and put the protocol value back.
  while (!closing_) {
    if (bannerLoaded_) {
      if (!bannerFailed_) Post(WM_BANNER_READY);
      break;
    }
    std::unique_lock<std::mutex> hold(wakeLock_);
    wake_.wait_for(hold, kBannerPoll, [this] { return closing_.load() || bannerLoaded_.load(); });
  }
  // Also when the session ended first: the user's value is never left raised.
  if (raised) {
    NUV_LOG(3, "[INFO] recover tls.");
    platform::WriteUserDword(kInternetSettingsKey, kSecureProtocols, protocols);
  }
}

// ---------------------------------------------------------------- the install watcher

void NuvWnd::InstallWatcher() {
  while (!closing_) {
    try {
      if (failedPageShown_) break;
      bool allDone = true;
      for (int32_t type : {kTaskDotnet, kTaskDependent, kTaskProduct}) {
        if (!mgr_.InstallTask(type).first) {
          allDone = false;
          break;
        }
      }
      if (allDone) {
        NUV_LOG(3, "[INFO] NuvWnd Install success.");
        Post(WM_INSTALL_DONE);
        // The run configuration stays until the fork instance has installed the dependents
        // given to it: a run cut off before then (power loss, a kill) resumes on the next start
        // and hands them to a new fork instance, instead of starting a new install that never
        // finishes them. Closing the window meanwhile waits for it too.
        mgr_.WaitForForkInstance();
        mgr_.DeleteRunConfig();
        break;
      }
      if (closing_) break;
      for (int32_t id : retries_.TakeAll()) {
        NUV_LOG(2, "[WARN] NuvWnd Install, retry down task, task_id=[%d]", id);
        mgr_.RestartTask(id);
      }
    } catch (const std::exception& e) {
      NUV_LOG(1, "[ERROR] NuvWnd Install, pass failed: %s", e.what());
    }
    std::unique_lock<std::mutex> hold(wakeLock_);
    wake_.wait_for(hold, kWatchPause,
                   [this] { return closing_.load() || failedPageShown_.load(); });
  }
  if (progressDownload_) Manager().KillTimer(progressDownload_, kProgressTimer);
}
