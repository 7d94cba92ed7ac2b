#include "shell/unattended_run.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "analytics/common_properties.h"
#include "lang/language_table.h"
#include "log/simple_log.h"
#include "session/nuv_mgr.h"
#include "shell/unattended_answers.h"
#include "shell/unattended_progress.h"
#include "shell/unattended_signals.h"
#include "shell/window_startup.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/control.h"
#include "toolkit/controls/progress.h"
#include "toolkit/host/host.h"
#include "toolkit/host/offscreen/offscreen_host.h"
#include "toolkit/window/window_base.h"
#include "ui/close_type.h"
#include "ui/nuv_wnd.h"
#include "ui/shown_page.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kPoll = 250ms;
// The preparation asks the platform server, whose answers have their own time limits.
constexpr auto kInitLimit = 600s;
// Install waits at most twice five seconds for the preparation, then asks its questions (all
// answered at once here).
constexpr auto kStartLimit = 120s;
constexpr int32_t kResultNoSpace = 10;

// What the driver reads of the main window in one visit of the window thread.
struct WindowView {
  std::string page;
  int percent = 0;
  bool initDone = false;
  bool agreed = false;
};

class Driver {
 public:
  Driver(NuvMgr& mgr, LanguageTable& strings, SkinUI::OffscreenHost& host, std::u16string language)
      : mgr_(mgr), strings_(strings), host_(host), language_(std::move(language)) {}

  // Window thread, as each box's modal loop starts: the documented answer.
  void Answer(SkinUI::WindowBase& box);
  // Driver thread: the whole run; the window's exit has been posted when it returns.
  UnattendedResult Drive();
  void LoopEnded() { loopEnded_ = true; }

 private:
  WindowView Look();
  // Ends the session the way the window's own exit does, with this close type.
  UnattendedResult Stop(UnattendedExit code, std::string message, CloseType how);
  UnattendedResult Cancel(int signo);
  // The code a box's answer decided, or the fallback.
  UnattendedResult StoppedBefore(const std::string& fallback);
  UnattendedResult Failed();
  // Ticks the agreement and presses Install; nothing once the download page is up, otherwise
  // how the run ended.
  std::optional<UnattendedResult> StartInstall(WindowView& view);
  bool LanguageKept();
  ProgressSample Sample(const WindowView& view);

  NuvMgr& mgr_;
  LanguageTable& strings_;
  SkinUI::OffscreenHost& host_;
  const std::u16string language_;
  std::atomic<bool> loopEnded_{false};
  std::mutex verdictLock_;  // guards the two below: written by Answer, read by the driver
  BoxVerdict verdict_ = BoxVerdict::kNone;
  std::string verdictWhy_;
  SpeedMeter meter_;
};

void Driver::Answer(SkinUI::WindowBase& box) {
  SkinUI::Control* content = box.FindControl(u"edit_content");
  const BoxAnswer answer =
      AnswerBox(box.ClassName(), content ? content->GetText() : std::u16string(), strings_);
  NUV_LOG(3, "[INFO] unattended, box=[%s] answered with [%s].", WideToUtf8(box.ClassName()).c_str(),
          WideToUtf8(answer.button).c_str());
  if (answer.verdict != BoxVerdict::kNone) {
    std::lock_guard<std::mutex> hold(verdictLock_);
    verdict_ = answer.verdict;
    verdictWhy_ = answer.why;
  }
  // A box without that button (an OK-only question) is closed instead.
  if (!host_.Press(answer.button, box.ClassName())) host_.Press(u"btn_close", box.ClassName());
}

WindowView Driver::Look() {
  // Shared, so a visit that runs late (the window thread was busy) writes into live memory.
  auto view = std::make_shared<WindowView>();
  if (loopEnded_) return *view;
  host_.WithWindow(u"NUV", [view](SkinUI::WindowBase* w) {
    auto* main = dynamic_cast<NuvWnd*>(w);
    if (!main) return;
    view->page = ShownPage(*main);
    view->initDone = main->InitDone();
    if (auto* bar = dynamic_cast<SkinUI::Progress*>(main->FindControl(u"progress_download")))
      view->percent = bar->GetValue();
    if (auto* box = dynamic_cast<SkinUI::CheckBox*>(main->FindControl(u"cbx_agree")))
      view->agreed = box->IsChecked();
  });
  return *view;
}

UnattendedResult Driver::Stop(UnattendedExit code, std::string message, CloseType how) {
  NUV_LOG(3, "[INFO] unattended, end with code=[%d].", ExitCode(code));
  const int type = static_cast<int>(how);
  if (!loopEnded_)
    host_.WithWindow(u"NUV", [type](SkinUI::WindowBase* w) {
      if (!w) return;
      analytics::GetCommonProperties().SetNumber(kCloseTypeProperty, type);
      w->Post(WM_EXIT_APP);
    });
  return {code, std::move(message)};
}

UnattendedResult Driver::Cancel(int signo) {
  NUV_LOG(3, "[INFO] unattended, signal=[%d], exit.", signo);
  return Stop(UnattendedExit::kCancelled,
              std::string("stopped by ") + (signo == SIGINT ? "SIGINT" : "SIGTERM") +
                  "; the next run resumes the download",
              CloseType::kTrayExit);
}

UnattendedResult Driver::StoppedBefore(const std::string& fallback) {
  BoxVerdict verdict;
  std::string why;
  {
    std::lock_guard<std::mutex> hold(verdictLock_);
    verdict = verdict_;
    why = verdictWhy_;
  }
  UnattendedExit code = UnattendedExit::kEndedOtherwise;
  switch (verdict) {
    case BoxVerdict::kFolderRefused:
      code = UnattendedExit::kFolderRefused;
      break;
    case BoxVerdict::kNoSpace:
      code = UnattendedExit::kNoSpace;
      break;
    case BoxVerdict::kProductRunning:
      code = UnattendedExit::kProductRunning;
      break;
    case BoxVerdict::kNone:
      why = fallback;
      break;
  }
  return Stop(code, why + "; nothing was installed", CloseType::kCloseBefore);
}

UnattendedResult Driver::Failed() {
  // The product's own task decides: its download failed, or its installer did.
  UnattendedExit code = UnattendedExit::kDownloadFailed;
  std::string why = "the download failed after every retry";
  for (const auto& task : mgr_.tasks) {
    if (!task->forceInstall) continue;
    if (task->downloadState == kStateFailed) {
      if (task->downloadCode == kResultNoSpace) {
        code = UnattendedExit::kNoSpace;
        why = "there is not enough disk space for the package";
      }
      break;
    }
    if (task->installState == kStateFailed) {
      code = UnattendedExit::kInstallerFailed;
      why = "the installer failed after every retry (its exit code " +
            std::to_string(task->installCode.load()) + ")";
      break;
    }
  }
  // The failed page's own close: the session ends as a user's would.
  NUV_LOG(3, "[INFO] unattended, end with code=[%d].", ExitCode(code));
  if (!host_.Press(u"btn_close", u"NUV")) return Stop(code, why, CloseType::kCloseFailed);
  return {code, why};
}

bool Driver::LanguageKept() {
  if (language_.empty()) return true;
  std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
  return mgr_.SelectLang == language_;
}

std::optional<UnattendedResult> Driver::StartInstall(WindowView& view) {
  if (!view.agreed) host_.Press(u"cbx_agree", u"NUV");
  host_.Press(u"btn_install", u"NUV");
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  for (;;) {
    view = Look();
    if (view.page != "before" || loopEnded_) return std::nullopt;
    bool decided;
    {
      std::lock_guard<std::mutex> hold(verdictLock_);
      decided = verdict_ != BoxVerdict::kNone;
    }
    // A box stopped the install: once the window has nothing left to do, it stays here.
    if (decided && host_.Settle(1000ms) && Look().page == "before")
      return StoppedBefore("the window did not start the download");
    if (std::chrono::steady_clock::now() > deadline)
      return StoppedBefore("the window did not start the download");
    std::this_thread::sleep_for(kPoll);
  }
}

ProgressSample Driver::Sample(const WindowView& view) {
  ProgressSample sample;
  sample.page = view.page;
  // The bar stops where the last tick left it; the after page means all of it.
  sample.percent = view.page == "after" ? 100 : view.percent;
  // The task list is fixed once the preparation has ended; its numbers are atomic.
  for (const auto& task : mgr_.tasks) {
    sample.total += task->total;
    sample.done += task->downloaded;
  }
  meter_.Add(sample.done, std::chrono::steady_clock::now());
  sample.speed = meter_.BytesPerSecond();
  return sample;
}

UnattendedResult Driver::Drive() {
  WindowView view;
  const auto initDeadline = std::chrono::steady_clock::now() + kInitLimit;
  for (;;) {
    if (loopEnded_) return {UnattendedExit::kEndedOtherwise, "the window ended before the run"};
    if (const int signo = StopSignals::Caught()) return Cancel(signo);
    view = Look();
    if (view.initDone) break;
    if (std::chrono::steady_clock::now() > initDeadline)
      return Stop(UnattendedExit::kEndedOtherwise, "the run's preparation did not end in time",
                  CloseType::kCloseBefore);
    std::this_thread::sleep_for(kPoll);
  }
  if (!LanguageKept())
    return Stop(UnattendedExit::kBadCommandLine,
                "Language=" + WideToUtf8(language_) +
                    " is not among the languages the product's server offers; nothing was "
                    "downloaded",
                CloseType::kCloseBefore);

  const bool terminal = isatty(STDOUT_FILENO) == 1;
  ProgressPrinter printer(stdout, terminal);
  // A resumed run starts its download by itself; a new one is started as a user would.
  if (view.page == "before" && !mgr_.resumeDownload) {
    printer.Show(Sample(view));
    if (std::optional<UnattendedResult> stopped = StartInstall(view)) {
      printer.End();
      return *stopped;
    }
  }
  bool sawDownload = false;
  UnattendedResult result;
  for (;;) {
    if (loopEnded_) {
      result = {UnattendedExit::kEndedOtherwise, "the window ended the run"};
      break;
    }
    if (const int signo = StopSignals::Caught()) {
      result = Cancel(signo);
      break;
    }
    view = Look();
    if (view.page == "download") sawDownload = true;
    if (!view.page.empty()) printer.Show(Sample(view));
    if (view.page == "after") {
      result = Stop(UnattendedExit::kInstalled, {}, CloseType::kCloseAfter);
      break;
    }
    if (view.page == "failed") {
      result = Failed();
      break;
    }
    if (view.page == "before" && sawDownload) {
      // A resumed run whose folder no longer passes: the window went back and dropped the
      // run configuration.
      result = StoppedBefore("the resumed run was refused");
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  printer.End();
  return result;
}

}  // namespace

UnattendedResult RunUnattendedWindow(NuvMgr& mgr, LanguageTable& strings,
                                     const std::u16string& language) {
  auto* host = dynamic_cast<SkinUI::OffscreenHost*>(&SkinUI::CurrentHost());
  if (!host || mgr.mainWnd == 0) return {UnattendedExit::kStartupStopped, "no window"};
  Driver driver(mgr, strings, *host, language);
  host->OnModal([&driver](SkinUI::WindowBase& box) { driver.Answer(box); });
  UnattendedResult result;
  std::thread user([&] { result = driver.Drive(); });
  RunMainWindowLoop(mgr, strings);
  driver.LoopEnded();
  user.join();
  host->OnModal({});
  return result;
}
