// The engine's notifications, on the task's own download thread: task state, analytics values
// and diagnostic entries, and the window told through its handler.
#include <string>

#include "analytics/common_properties.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "platform/version_text.h"
#include "session/nuv_mgr.h"
#include "session/session_clock.h"
#include "session/task_track.h"
#include "log/simple_log.h"
#include "xml/utf.h"

namespace {

// Appends the decimal task id to the prefix so each task's report entries stay apart; for example,
// "filemd5_" with task 7 gives "filemd5_7".
std::string KeyFor(const char* prefix, int taskId) {
  return prefix + std::to_string(taskId);
}

// A notification for an id the plan does not hold is dropped with a warning.
NuvTask* KnownTask(NuvMgr& mgr, int taskId) {
  NuvTask* task = mgr.FindTask(taskId);
  if (!task) NUV_LOG(2, "[WARN] notification for unknown task, task_id=[%d].", taskId);
  return task;
}

}  // namespace

// The save path is the folder joined directly to the engine's file name, with no separator added,
// so the folder has to end in '/'. Only the main product records its partial-package path (the
// target plus the engine's ".~P2S" suffix) in the run configuration. A resumed run reads that path
// back when it plans its downloads.
void NuvMgr::OnFileName(int32_t taskId, const std::u16string& fileName) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  task->SetFileName(fileName);
  const std::u16string savePath = task->folder + fileName;
  task->SetSavePath(savePath);
  if (task->type != kTaskProduct) return;
  {
    // The lock guards TmpPackagePath, which BuildProductAndDepentTask reads under the same lock.
    // Its scope closes before WriteRunConfig, so the write does not run while it is held.
    std::lock_guard<std::mutex> hold(runConfigLock);
    TmpPackagePath = savePath + u".~P2S";
  }
  WriteRunConfig();
}

void NuvMgr::OnFileSize(int taskId, int64_t size) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  task->total = size;
}

void NuvMgr::OnProgress(int taskId, int64_t downloaded, int64_t total, int speed) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  task->downloaded = downloaded;
  task->total = total;
  task->speed = speed;
  ReportProgress();
}

// Sums bytes over every task in the plan, including tasks not yet started, which add zero. A task
// counts as reporting only when it has both a known total and some bytes received. For example,
// tasks at 40/100 and 0/0 give total 100, downloaded 40, two tasks and one reporting. The sums are
// returned for OnSucceeded's completion test.
NuvMgr::ProgressSums NuvMgr::ReportProgress() {
  ProgressSums sums;
  for (const auto& task : tasks) {
    const int64_t total = task->total;
    const int64_t downloaded = task->downloaded;
    sums.total += total;
    sums.downloaded += downloaded;
    if (downloaded > 0 && total > 0) ++sums.reporting;
  }
  notifyHandler.Call([&](NuvNotifyHandler& handler) {
    handler.OnDownloadProgress(sums.total, sums.downloaded, static_cast<int32_t>(tasks.size()),
                               sums.reporting);
  });
  return sums;
}

void NuvMgr::OnSucceeded(int taskId) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  // Setting downloaded to the total makes the sums agree once every task is done, even if the last
  // progress notification reported fewer bytes.
  task->downloaded = task->total.load();
  task->downloadState = kStateSucceeded;
  task->downloadEnd = NowSeconds();
  notifyHandler.Call([&](NuvNotifyHandler& handler) { handler.OnFinished(*task, 0); });
  std::u16string version;
  // The version is read from the saved package itself. For a dependent it is also stored in the
  // install table.
  platform::GetFileVersionText(task->SavePath(), version);
  task->SetPackageVersion(version);
  if (task->type == kTaskDependent)
    installTable.Update(taskId, [&](TaskInstallInfo& info) { info.packageVersion = version; });
  const ProgressSums sums = ReportProgress();
  // The fork instance is started only when the byte sums agree and every task has succeeded or
  // failed. The atomic exchange on forkStarted_ lets just one of several download threads
  // finishing together pass.
  if (sums.total == sums.downloaded && AllDownloadsEnded() && !forkStarted_.exchange(true))
    ForkInstallDependent();
}

// A task still at none or running makes this false; an empty task list gives true.
bool NuvMgr::AllDownloadsEnded() const {
  for (const auto& task : tasks) {
    const int32_t state = task->downloadState;
    if (state != kStateSucceeded && state != kStateFailed) return false;
  }
  return true;
}

void NuvMgr::OnFailed(int taskId, int resultCode) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  task->downloadState = kStateFailed;
  task->downloadCode = resultCode;
  task->downloadEnd = NowSeconds();
  int32_t reported = resultCode;
  // A failure of any task other than an optional dependent is counted under its code plus 1000,
  // which keeps download codes apart from the 2000 range used for install codes. Only the first
  // time a key is seen sends an automatic report; code 12 seen twice counts key 1012 twice but
  // reports once.
  if (task->type != kTaskDependent || task->forceInstall) {
    if (CountError(resultCode + 1000))
      AutoReportErrorLog(false, "download err=" + std::to_string(resultCode));
  } else {
    // A dependent that need not be installed is never a failure the window has to handle.
    installTable.Update(taskId, [&](TaskInstallInfo& info) { info.failureCode = resultCode; });
    reported = 0;
  }
  notifyHandler.Call([&](NuvNotifyHandler& handler) { handler.OnFinished(*task, reported); });
}

// Only kind 1 is kept, as the task's refused status, narrowed to 32 bits; the second argument and
// every other kind are ignored.
void NuvMgr::OnRangeInfo(int taskId, int, int kind, int64_t value) {
  constexpr int kRefusedStatus = 1;
  if (kind != kRefusedStatus) return;
  if (NuvTask* task = KnownTask(*this, taskId)) task->refusedStatus = static_cast<int32_t>(value);
}

void NuvMgr::OnStarted(int taskId) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  task->downloadState = kStateRunning;
  task->downloadStart = NowSeconds();
  // Cleared at each start so a status from an earlier attempt does not carry over.
  task->refusedStatus = 0;
}

void NuvMgr::OnConnectionIp(int32_t, const std::string& ip) {
  std::lock_guard<std::mutex> hold(countsLock_);
  // Counts connections per remote address under countsLock_, the same lock StartDownTask uses for
  // its per-URL start counts; the task id is not used.
  ++connectionCounts_[ip];
}

void NuvMgr::OnAttemptStarted(int taskId, int attempt) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  analytics::GetCommonProperties().SetNumber("retrytips", attempt);
  int64_t none = 0;
  // firstRetryTime is set only by the first attempt that finds it still zero; later attempts leave
  // it unchanged.
  firstRetryTime.compare_exchange_strong(none, NowSeconds());
  task->attemptStart = NowSeconds();
  task->attempt = attempt;
}

void NuvMgr::OnAttemptFinished(int taskId, int, int) {
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  task->attemptEnd = NowSeconds();
}

void NuvMgr::OnFileMd5(int32_t taskId, const std::string& md5) {
  // This property is shared by all tasks, so the last digest reported wins; the quoted per-task
  // diagnostic keeps each one.
  analytics::GetCommonProperties().SetText("downpackagemd5", md5);
  AddDiagnostic(KeyFor("filemd5_", taskId), md5, true);
}

void NuvMgr::OnMd5Matched(int taskId) {
  AddDiagnostic(KeyFor("matchmd5_", taskId), "1", false);
  std::lock_guard<std::mutex> hold(tablesLock_);
  // Md5Matched and RestartTask read and erase this table under tablesLock_. A matched package is
  // kept after a failed install so that the retry can reuse it.
  md5Matched_[taskId] = 1;
}

void NuvMgr::OnPackageFileError(int taskId, int kind, int error) {
  AddDiagnostic(KeyFor("pkg_opt_failed_", taskId),
                std::to_string(kind) + "-" + std::to_string(error), true);
}

void NuvMgr::OnPackageInfoFailed(int taskId, int error) {
  NUV_LOG(3, "[INFO] get pkg info failed! task_id=[%d], err=[%d].", taskId, error);
  AddDiagnostic(KeyFor("get_pkg_info_failed_", taskId), std::to_string(error), false);
}

void NuvMgr::OnDnsCacheCleared(int taskId, int resultCode) {
  NUV_LOG(3, "[INFO] clear dns cache, task_id=[%d], err=[%d].", taskId, resultCode);
  AddDiagnostic(KeyFor("clear_dns_cache_", taskId), std::to_string(resultCode), false);
}

void NuvMgr::OnDnsQueried(int32_t, const std::string& host, const std::string& ips) {
  NUV_LOG(3, "[INFO] query dns, domain=[%s], ips=[%s].", host.c_str(), ips.c_str());
  analytics::GetUsageTracker().TrackDns(host, ips);
}

void NuvMgr::OnPrepare(int taskId) {
  NUV_LOG(3, "[INFO] prepare download, task_id=[%d].", taskId);
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  // The "begin" record is sent only for a fresh task. A retried task, or one whose state has
  // already left none, is not counted again.
  if (task->downloadRetries != 0 || task->downloadState != kStateNone) return;
  analytics::DownloadRecord record;
  record.type = TaskTypeName(task->type);
  record.state = "begin";
  record.times = 1;
  record.resumedown = resumeDownload ? 1 : 0;
  record.domain = UrlHostPart(task->url);
  analytics::GetUsageTracker().TrackDownload(record);
}

void NuvMgr::OnDownloadParams(int taskId, int connections, int bufferSize) {
  NUV_LOG(3, "[INFO] download, task_id=[%d], thread=[%d], buffer=[%d].", taskId, connections,
          bufferSize);
  NuvTask* task = KnownTask(*this, taskId);
  if (!task) return;
  // Kept for the "finish" download record, which reports them as thread and buffer.
  task->connections = connections;
  task->bufferSize = bufferSize;
}
