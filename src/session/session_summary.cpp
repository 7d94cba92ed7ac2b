// The run's summary in the analytics values, published when the run ends or crashes.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "analytics/report_data_store.h"
#include "session/nuv_mgr.h"
#include "session/session_clock.h"
#include "session/task_track.h"
#include "xml/utf.h"

namespace {

// Earliest positive start and latest end of one phase over all tasks.
struct Span {
  int64_t start = 0;
  int64_t end = 0;
  void Add(int64_t taskStart, int64_t taskEnd) {
    if (taskStart > 0 && (start == 0 || taskStart < start)) start = taskStart;
    end = std::max(end, taskEnd);
  }
  // Whole seconds; an unfinished phase ends now.
  int64_t Seconds(int64_t now) const {
    if (start <= 0) return 0;
    return SpanSeconds(start, end == 0 ? now : end);
  }
};

// Unsigned decimal of the 32-bit pattern, as the store writes numbers and times.
std::string Bits32(int64_t value) {
  return std::to_string(static_cast<uint32_t>(value));
}

// The values that describe how one package went, in the report's terms.
std::vector<std::pair<std::string, std::string>> TaskValues(const NuvTask& task) {
  return {
      {"packagesize", std::to_string(task.total.load())},
      {"downstart", Bits32(task.downloadStart)},
      {"downend", Bits32(task.downloadEnd)},
      {"installstart", Bits32(task.installStart)},
      {"installend", Bits32(task.installEnd)},
      {"downstatus", Bits32(task.downloadState)},
      {"downcode", Bits32(task.downloadCode)},
      {"installstatus", Bits32(task.installState)},
      {"installcode", Bits32(task.installCode)},
      {"downspeed", std::to_string(task.speed.load())},
      {"prodcutver", WideToUtf8(task.PackageVersion())},
      {"xmlprodcutver", WideToUtf8(task.expectedVersion)},
  };
}

void PublishTask(ReportDataStore& store, const NuvTask& task) {
  for (const auto& [key, value] : TaskValues(task)) store.SetReportValue(key, value);
}

// A dependent's line in the report's task statistics; a fork instance, whose report has one
// document per task, also gives each task its own values for that document.
void PublishTaskStats(ReportDataStore& store, const NuvTask& task, bool ownDocument) {
  const int32_t started = task.downloadState == kStateNone ? 0 : task.downloadRetries + 1;
  store.SetTaskCount(task.id, started);
  store.SetTaskDownloadTimes(task.id, task.downloadStart, task.downloadEnd);
  store.SetTaskDownloadFailure(task.id,
                               task.downloadState == kStateFailed ? task.downloadCode.load() : 0);
  store.SetTaskInstallTimes(task.id, task.installStart, task.installEnd);
  store.SetTaskInstallFailure(task.id,
                              task.installState == kStateFailed ? task.installCode.load() : 0);
  if (!ownDocument) return;
  store.SetTaskReportValue(task.id, "startupproduct", std::to_string(task.id));
  store.SetTaskReportValue(task.id, "serverxmlmd5", WideToUtf8(task.Md5List()));
  for (const auto& [key, value] : TaskValues(task)) store.SetTaskReportValue(task.id, key, value);
}

void PublishDotnet(ReportDataStore& store, const NuvTask& task) {
  store.SetReportNumber("dotnetdownstate", task.downloadState);
  store.SetReportNumber("dotnetinstallstate", task.installState);
  store.SetReportNumber("dotnetdowncode", task.downloadCode);
  store.SetReportNumber("dotnetinstallcode", task.installCode);
}

}  // namespace

bool NuvMgr::SessionSummary() {
  ReportDataStore& store = GetReportDataStore();
  Span download;
  Span install;
  int64_t downloadedBytes = 0;
  for (const auto& task : tasks) {
    if (task->type == kTaskProduct || (forkMode && task->type == kTaskDependent))
      PublishTask(store, *task);
    if (task->type == kTaskDotnet && task->id == kDotnetTaskId) PublishDotnet(store, *task);
    if (task->type == kTaskDependent) PublishTaskStats(store, *task, forkMode);
    if (!forkMode && task->type == kTaskDependent) {
      const int64_t ds = task->downloadStart, de = task->downloadEnd;
      const int64_t is = task->installStart, ie = task->installEnd;
      installTable.Update(task->id, [&](TaskInstallInfo& info) {
        info.downloadStart = ds;
        info.downloadEnd = de;
        info.installStart = is;
        info.installEnd = ie;
      });
    }
    download.Add(task->downloadStart, task->downloadEnd);
    install.Add(task->installStart, task->installEnd);
    downloadedBytes += task->downloaded;
  }
  const int64_t now = NowSeconds();
  const int64_t downTime = download.Seconds(now);
  store.SetReportValue("downtime", std::to_string(downTime));
  store.SetReportValue("installtime", std::to_string(install.Seconds(now)));
  store.SetReportValue("downspeed", std::to_string(downTime > 0 ? downloadedBytes / downTime : 0));
  return !tasks.empty();
}
