// The controller's notifications with the shared retry budget, the end of the installation, the
// tray exit, the system close, the retention offer's answer, and the exit path.
#include "analytics/common_properties.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "lang/language_table.h"
#include "log/simple_log.h"
#include "platform/disk_usage_tool.h"
#include "platform/folder_utils.h"
#include "platform/os/window_socket.h"
#include "platform/process_launch.h"
#include "session/config_folder.h"
#include "session/nuv_mgr.h"
#include "session/task_track.h"
#include "toolkit/controls/button.h"
#include "toolkit/window/window_base.h"
#include "ui/close_type.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/failure_cause.h"
#include "ui/nuv_wnd.h"
#include "ui/text_format.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

constexpr int32_t kResultCancelled = 13;
constexpr int32_t kResultNoSpace = 10;
constexpr int32_t kRedeemNotAgain = 366001;
constexpr size_t kCauseBuffer = 128;
// How long a session closed while the init thread plans waits for its plan.
constexpr int kExitPlanWaitMs = 5000;

// The failure record of a task whose last retry failed.
void TrackFinalFailure(const NuvTask& task, int32_t code, bool install) {
  if (install) {
    const int64_t seconds = SpanSeconds(task.installStart.load(), task.installEnd.load());
    analytics::GetUsageTracker().TrackInstall(TaskTypeName(task.type), "finish",
                                              task.installRetries.load() + 1, 0, seconds, code);
    return;
  }
  analytics::DownloadRecord record;
  record.type = TaskTypeName(task.type);
  record.state = "finish";
  record.times = task.downloadRetries.load() + 1;
  record.domain = UrlHostPart(task.url);
  record.duration = SpanSeconds(task.downloadStart.load(), task.downloadEnd.load());
  record.error_code = code;
  record.thread = task.connections.load();
  record.buffer = task.bufferSize.load();
  analytics::GetUsageTracker().TrackDownload(record);
}

// The log line and the failure record of a task whose last retry failed.
void RecordLastRetryFailed(const NuvTask* task, int32_t code, bool install) {
  NUV_LOG(2, install ? "[WARN] NuvWnd OnInstall, last retry failed!"
                     : "[WARN] NuvWnd OnFinished, last retry failed!");
  if (task) TrackFinalFailure(*task, code, install);
}

}  // namespace

void NuvWnd::SetCloseType(CloseType type) {
  analytics::GetCommonProperties().SetNumber(kCloseTypeProperty, static_cast<int>(type));
}

void NuvWnd::EndSession(CloseType type) {
  SetCloseType(type);
  ShowWindow(false);
  Post(WM_EXIT_APP);
}

// ---------------------------------------------------------------- notifications

void NuvWnd::OnDownloadProgress(int64_t total, int64_t downloaded, int32_t taskCount,
                                int32_t reporting) {
  if (std::optional<uint16_t> share =
          progress_.SetDownloadProgress(total, downloaded, taskCount, reporting))
    analytics::GetCommonProperties().SetNumber("downgrogress", *share);
  retryNotice_.OnBytes(downloaded);
}

void NuvWnd::OnFinished(NuvTask& task, int32_t code) {
  NUV_LOG(3, "[INFO] NuvWnd OnFinished, result=[%d].", code);
  if (code == 0) return;
  if (code == kResultCancelled) {
    // The exit path cancels the downloads it leaves behind: that cancel ends nothing a second
    // time and leaves the close type the exit set.
    if (task.type != kTaskProduct || closing_) return;
    NUV_LOG(3, "[INFO] user cancel download, close.");
    SetCloseType(CloseType::kProductCancelled);
    Post(WM_EXIT_APP);
    return;
  }
  if (code == kResultNoSpace && !closing_) {
    // The question is the window's; the engine's thread goes on at once and the retry follows
    // the user's answer.
    const int32_t id = task.id;
    PostTask([this, id, code] { AskForDiskSpace(id, code); });
    return;
  }
  RetryOrGiveUp(task, code, false);
}

void NuvWnd::OnInstall(NuvTask& task, int32_t code) {
  NUV_LOG(3, "[INFO] NuvWnd OnInstall, code=[%d].", code);
  if (code == 0) return;
  RetryOrGiveUp(task, code, true);
}

void NuvWnd::RetryOrGiveUp(NuvTask& task, int32_t code, bool install) {
  // The budget is taken under its own lock, so two failures at the same moment can never use
  // more than the eight retries between them.
  const std::optional<int> used = retries_.TryTake(task.id, [&task, install] {
    ++task.downloadRetries;
    if (install) ++task.installRetries;
  });
  if (used) {
    retryNotice_.Start(*used, install);
    if (install) {
      NUV_LOG(3, "[INFO] NuvWnd OnInstall, retry=[%d].", *used);
    } else {
      NUV_LOG(3, "[INFO] NuvWnd OnFinished, retry=[%d].", *used);
      analytics::GetCommonProperties().SetNumber("retry", *used);
    }
    wake_.notify_all();  // the install watcher restarts the task at once
    return;
  }
  if (closing_) {
    // The session has ended already: the failure keeps its record, and nothing is shown or
    // ended a second time.
    if (install && !task.forceInstall)
      GetReportDataStore().SetTaskInstallFailure(task.id, code);
    else
      RecordLastRetryFailed(&task, code, install);
    return;
  }
  if (trayExit_) {
    if (!install) NUV_LOG(3, "[INFO] NuvWnd OnFinished, tray exit.");
    SetCloseType(CloseType::kTrayExit);
    Post(WM_EXIT_APP);
    return;
  }
  if (install && !task.forceInstall) {
    // An optional dependent product: its failure is only reported.
    GetReportDataStore().SetTaskInstallFailure(task.id, code);
    return;
  }
  const int32_t id = task.id;
  PostTask([this, id, code, install] { GiveUp(id, code, install); });
}

void NuvWnd::GiveUp(int32_t taskId, int32_t code, bool install) {
  if (failedPageShown_) return;  // a second task that ran out after the first
  NuvTask* task = mgr_.FindTask(taskId);
  // A session that ended while this waited for the window only keeps the failure's record.
  const bool ended = closing_;
  if (!mgr_.forkMode && !ended) {
    RemoveTrayIcon();
    ShowWindow(true);
    CenterOnScreen();
  }
  RecordLastRetryFailed(task, code, install);
  if (ended) return;
  if (mgr_.forkMode) {
    SetCloseType(CloseType::kFullPackage);
    Post(WM_EXIT_APP);
    return;
  }
  ShowFailedPage();
  ShowFailureCause(task, code, install);
  SetTaskbarProgress(false, 0);
}

void NuvWnd::ShowFailureCause(const NuvTask* task, int32_t code, bool install) {
  SkinUI::Control* line = FindControl(u"lbl_fail_cause");
  if (!line) return;
  const FailureCause cause = CauseOfFailure(install, code, task ? task->refusedStatus.load() : 0);
  line->SetText(FormatLanguageText(Text(FailureCauseKey(cause)), {int64_t{code}}, kCauseBuffer));
  line->SetVisible(true);
  // A screen reader says the page's name as it opens: the cause belongs in it.
  if (layFailed_)
    layFailed_->SetToolTip(mgr_.EffectiveProductName() + u" " + Text(u"install_failed") + u": " +
                           line->GetText());
}

void NuvWnd::AskForDiskSpace(int32_t taskId, int32_t code) {
  NuvTask* task = mgr_.FindTask(taskId);
  if (!task || closing_) return;
  const std::u16string roomy =
      RoomyDefaultFolder(mgr_.ProductBrand, static_cast<uint64_t>(std::max<int64_t>(
                                                task->serverSize, task->total.load())));
  // A folder on the same full drive would fail the same way: the user is asked instead.
  if (!roomy.empty() && roomy != task->folder) {
    NUV_LOG(3, "[INFO] downloading, change save folder=[%s].", WideToUtf8(roomy).c_str());
    task->folder = roomy;
  } else if (!mgr_.forkMode) {
    NUV_LOG(3, "[INFO] downing, show not enough disk space tip.");
    TrackEvent("pop_view", "page", "install_error_disk_full");
    // Without a tool to offer, the box says so and its button only closes it.
    const bool cleanUp = !platform::FindDiskUsageTool().empty();
    const int answer = ShowMessageBox(
        MessageBoxType::kWarning, Text(u"install_error"),
        cleanUp ? Text(u"not_enough_disk_space")
                : Text(u"not_enough_disk_space") + u" " + Text(u"no_clean_disk_tool"),
        cleanUp ? Text(u"clean_disk") : Text(u"ok"), u"");
    NUV_LOG(3, "[INFO] downloading, show not enough disk space tip, ret=[%d].", answer);
    if (answer == 1 && cleanUp) {
      NUV_LOG(3, "[INFO] downloading, call clean_mgr.");
      TrackPopClick("install_error_disk_full", "clean_disk");
      const int ret = platform::OpenDiskUsageTool(task->folder);
      NUV_LOG(3, "[INFO] downloading, call clean_mgr, ret=[%d].", ret);
    } else {
      NUV_LOG(2, "[WARN] downloading, close not enough disk space tip.");
      TrackPopClick("install_error_disk_full", "close");
    }
  }
  RetryOrGiveUp(*task, code, false);
}

// ---------------------------------------------------------------- messages

void NuvWnd::OnInstallDone() {
  if (mgr_.forkMode) {
    bool hasCompanion = false;
    for (const DependentItem& item : mgr_.dependents)
      if (item.ProductID == u"10819" && item.ForkInstall == u"1") hasCompanion = true;
    if (hasCompanion) {
      std::optional<nuv::os::WindowIdentity> host;
      if (mgr_.hostHwnd != 0) host = nuv::os::QueryWindow(static_cast<uint32_t>(mgr_.hostHwnd));
      const bool hostIsInstaller = host && host->className == "NUV";
      if (!hostIsInstaller) mgr_.StartCompanion();
    }
    SetCloseType(CloseType::kRun);
    Post(WM_EXIT_APP);
    return;
  }
  ShowAfterPage();
  RemoveTrayIcon();
  ShowWindow(true, true);
  SetTaskbarProgress(true, 100);
  SetTopmost(true);
  SetTopmost(false);
  blinkCount_ = 0;
  if (btnRun_) Manager().SetTimer(btnRun_, kBlinkTimer, 500);
}

void NuvWnd::OnTrayExit() {
  NUV_LOG(3, "[INFO] HandleCustomMessage exit.");
  TrackEvent("downloader_click", "button", "tray_exit");
  trayExit_ = true;
  if (Shown(layDownload_)) {
    RemoveTrayIcon();
    ShowWindow(false);
    if (mask_) mask_->ShowWindow(false, false);
    return;
  }
  if (Shown(layBefore_) && !ProductInstalled()) {
    NUV_LOG(2, "[WARN] HandleCustomMessage exit, get product installed failed.");
    // The choice stays made: a run started later still ends when its last retry fails.
    if (ShowMessageBox(MessageBoxType::kWarning, u"", Text(u"tipmsg_close"), Text(u"ok"),
                       Text(u"cancel")) != 1)
      return;
  }
  if (Shown(layAfter_)) mgr_.OpenFollowUpPages();
  NUV_LOG(3, "[INFO] HandleCustomMessage exit!");
  SetCloseType(CloseType::kTrayExit);
  Post(WM_EXIT_APP);
}

void NuvWnd::OnSystemClose() {
  if (Shown(layDownload_)) {
    RemoveTrayIcon();
    ShowWindow(false);
    if (mask_) mask_->ShowWindow(false, false);
    return;
  }
  SetCloseType(CloseType::kSystemClose);
  Post(WM_EXIT_APP);
}

void NuvWnd::OnApplyFinish() {
  const int32_t error = mgr_.applyError.load();
  NUV_LOG(3, "[INFO] WM_APPLY_FINISH nErr = %d", error);
  if (error == 0) return;
  analytics::GetUsageTracker().TrackRedeemFailed("free_membership_benefits", error);
  const std::u16string tip =
      Text(error == kRedeemNotAgain ? u"redeem_tip_not_again" : u"redeem_tip_fail");
  if (mask_) mask_->PopRedeemTips(tip);
  NUV_LOG(3, "[INFO] WM_APPLY_FINISH tipsText = %s", WideToUtf8(tip).c_str());
}

void NuvWnd::OnExitApp() {
  if (closing_.exchange(true)) return;  // one exit per session, however many paths posted it
  wake_.notify_all();
  CloseNUV();
  RemoveTrayIcon();
  SkinUI::QuitMessageLoop(0);
}

void NuvWnd::CloseNUV() {
  const bool after = Shown(layAfter_);
  NUV_LOG(3, "[INFO] NuvWnd CloseNUV, page_visible=[%d][%d][%d][%d].", Shown(layBefore_) ? 1 : 0,
          Shown(layDownload_) ? 1 : 0, after ? 1 : 0, Shown(layFailed_) ? 1 : 0);
  if (after) {
    platform::DeleteOwnDesktopShortcut();
  } else if (!mgr_.forkMode) {
    // A later start from the desktop resumes the download.
    platform::CreateDesktopShortcut(platform::GetModuleFileName(), platform::GetModuleFolder());
  }
  // The task list is the init thread's until its plan is complete; a session closed while it
  // plans waits a little for it, and otherwise leaves the tasks to the window's end (after the
  // init thread is joined) and sends no track report of tasks it does not know yet.
  analytics::GetCommonProperties().Set("selectlang", SessionLanguageCode());
  if (WaitForPlan(kExitPlanWaitMs)) {
    mgr_.RemoveAllTasks();
    if (mgr_.SessionSummary()) GetReportDataStore().SendTrackReport();
  } else {
    NUV_LOG(2, "[WARN] NuvWnd CloseNUV, the plan is not made yet: no track report.");
  }
  analytics::GetUsageTracker().Stop();
}
