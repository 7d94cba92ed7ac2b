// The front object and the command queue without a server: delivery of notification records,
// refused requests, queries on unknown tasks, command order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/downloader_manager.h"
#include "engine/task_operator.h"
#include "engine_recorder.h"
#include "engine_temp_dir.h"
#include "log/simple_log.h"
#include "support/patience.h"

using namespace ns_NUK;
using enginetest::Recorder;

namespace {

// Builds a heap record for task 5. The test never deletes what it hands to Notify, so whether a
// record leaks depends on how the manager handles it.
DownloadNotification* Record(int type, intptr_t payload, int e1 = 0, int e2 = 0) {
  auto* n = new DownloadNotification;
  n->taskId = 5;
  n->type = type;
  n->payload = payload;
  n->extra1 = e1;
  n->extra2 = e2;
  return n;
}

// Records the commands the worker carries out, in order.
class CommandLog : public ITaskManager {
 public:
  int GetTaskCount() override { return 0; }
  int AddTask(const std::u16string&, const std::u16string&, const std::u16string&, int id,
              const std::u16string&, const std::u16string&, int, const std::u16string&) override {
    // The comma operator throws away Push's result and returns the id, as if the add had succeeded
    // under the id asked for.
    return Push("add:" + std::to_string(id)), id;
  }
  bool PauseTask(int id) override { return Push("pause:" + std::to_string(id)); }
  bool ResumeTask(int id) override { return Push("resume:" + std::to_string(id)); }
  bool RemoveAllTasks() override { return Push("removeall"); }
  bool RemoveTask(int id) override { return Push("remove:" + std::to_string(id)); }
  bool HasTask(int) override { return false; }
  bool GetTaskProgress(int, int64_t*, int64_t*, int64_t*, int*) override { return false; }
  std::u16string GetDescription() override { return {}; }
  void GetTaskStrings(int, std::u16string*, std::u16string*, std::u16string*) override {}

  // Waits until at least n commands have been recorded, or until the Patience-scaled 10 s run out,
  // returning false on timeout. The predicate is checked under the lock first, so pushes made
  // before the call are not missed.
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, Patience(std::chrono::seconds(10)),
                             [&] { return done_.size() >= n; });
  }
  // Returns a copy taken under the lock, so the caller can compare it while the worker may still
  // be pushing.
  std::vector<std::string> Done() {
    std::lock_guard<std::mutex> guard(lock_);
    return done_;
  }

 private:
  // Appends under the lock and notifies after releasing it. It returns true so that every bool
  // override reports success.
  bool Push(const std::string& s) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_.push_back(s);
    }
    changed_.notify_all();
    return true;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> done_;
};

}  // namespace

TEST(DownloaderManagerTest, NotificationsAreDeliveredByType) {
  DownloaderManager manager;
  Recorder rec;
  manager.SetCallBack(&rec);
  // Payloads are passed by address. The manager reads them during Notify, and these locals outlive
  // every call.
  const int32_t code13 = 13, attempt = 2, error = 2;
  const std::u16string name = u"pkg.bin";
  manager.Notify(Record(kNotifyPrepare, 0), 0);
  manager.Notify(Record(kNotifyFileName, reinterpret_cast<intptr_t>(&name)), 0);
  // Sizes from 2 GiB up arrive whole.
  manager.Notify(Record(kNotifyFileSize, static_cast<intptr_t>(5000000000LL)), 0);
  manager.Notify(Record(kNotifyAttemptStarted, reinterpret_cast<intptr_t>(&attempt)), 0);
  // This string has no colon. The expected result below contains a single "dns", so only the
  // well-formed query is reported.
  manager.Notify(Record(kNotifyDnsQueried, reinterpret_cast<intptr_t>("no colon here")), 0);
  manager.Notify(Record(kNotifyDnsQueried, reinterpret_cast<intptr_t>("host:1.2.3.4,5.6.7.8")), 0);
  // extra1 is the code that shows up in the result: this record gives "ferr:3".
  manager.Notify(Record(kNotifyPackageFileError, 0, 3, 28), 0);
  manager.Notify(Record(kNotifyPackageInfoFailed, reinterpret_cast<intptr_t>(&error)), 0);
  // Both extras are reported, in order, as "end:2:13".
  manager.Notify(Record(kNotifyAttemptFinished, 0, 2, 13), 0);
  manager.Notify(Record(99, 0), 0);  // unknown types are dropped
  // Neither the null record nor the unknown type 99 adds anything to the joined string.
  manager.Notify(nullptr, 0);
  auto* progress = new ProgressPayload;
  progress->total = 5000000000LL;
  progress->downloaded = 4000000000LL;
  // 5000000000 and 4000000000 are above 2^32, so the checks below fail if either value is cut to
  // 32 bits on the way through.
  manager.Notify(Record(kNotifyProgress, reinterpret_cast<intptr_t>(progress)), 0);
  // A finish with code 13 appears as "fail:13", meaning a non-zero code is reported as a failure.
  manager.Notify(Record(kNotifyFinished, reinterpret_cast<intptr_t>(&code13)), 0);
  EXPECT_EQ(rec.Joined(5), "prep name size try:2 dns ferr:3 info:2 end:2:13 fail:13");
  EXPECT_EQ(rec.Size(5), 5000000000LL);
  EXPECT_EQ(rec.LastDownloaded(5), 4000000000LL);

  // With neither mode set the records are only freed (the sanitizer builds see any leak).
  manager.SetCallBack(nullptr);
  manager.Notify(Record(kNotifyProgress, reinterpret_cast<intptr_t>(new ProgressPayload)), 0);
  // Window mode hands the record to the window, which frees it.
  std::vector<int> posted;
  // The poster frees the record itself. The value 127 is the handle 100 plus the message 20 plus
  // the record's type, so the check only passes if all three reach the poster together.
  manager.SetWindowPoster([&](NotifyWindowHandle w, int msg, intptr_t, DownloadNotification* n) {
    posted.push_back(static_cast<int>(w) + msg + n->type);
    FreeNotification(n);
    return true;
  });
  manager.SetNotifyWindow(100, 20);
  manager.Notify(Record(kNotifyStarted, 0), 0);
  EXPECT_EQ(posted, std::vector<int>{127});
  manager.Shutdown();
}

TEST(DownloaderManagerTest, RefusedRequestsAndUnknownTasks) {
  enginetest::TempDir dir;
  // The log is installed only for the refused add, so that its error line can be searched for
  // afterwards.
  simpleLog log(dir.File("engine.log"));
  log.Init();
  SetSimpleLog(&log);
  DownloaderManager manager;
  // A null URL is refused with -1, and the refusal is written to the log.
  EXPECT_EQ(manager.AddTask(nullptr, u"/tmp", u"0", 3, u"", u"", 0), -1);
  SetSimpleLog(nullptr);
  EXPECT_NE(enginetest::ReadAll(log.CurrentFile()).find("[ERROR] add task failed, operator=["),
            std::string::npos);
  TaskInfo info;
  // An unknown id gives false whether or not an output struct is passed.
  EXPECT_FALSE(manager.GetTaskInfo(3, &info));
  EXPECT_FALSE(manager.GetTaskInfo(3, nullptr));
  EXPECT_FALSE(manager.RemoveAllTasks());
  EXPECT_FALSE(manager.RemoveTaskIfPresent(3));
  EXPECT_EQ(manager.GetTaskCount(), 0);
  EXPECT_TRUE(manager.GetDescription().empty());
  EXPECT_TRUE(manager.Shutdown());
  EXPECT_TRUE(manager.PauseTask(3));  // queued, never carried out
}

TEST(TaskOperatorTest, CommandsRunInQueueOrderUntilStopped) {
  CommandLog tasks;
  CTaskOperator op;
  // A null task manager is refused, and so is a second start while a worker is already running.
  EXPECT_FALSE(op.StartWorker(nullptr));
  ASSERT_TRUE(op.StartWorker(&tasks));
  EXPECT_FALSE(op.StartWorker(&tasks));
  op.QueueAdd(u"http://h/p", u"/tmp", u"0", 7, u"", u"", 0);
  op.QueueCommand(kCommandPause, 7);
  op.QueueCommand(kCommandResume, 7);
  op.QueueCommand(kCommandRemove, 7);
  op.QueueCommand(kCommandRemoveAll, 0);
  // Five commands are awaited, not six, because the unknown command 42 records nothing.
  op.QueueCommand(42, 7);  // unknown: skipped
  ASSERT_TRUE(tasks.WaitCount(5));
  op.StopWorker();
  // Queued after StopWorker, so Done below must still hold only the first five commands.
  op.QueueCommand(kCommandRemove, 8);
  EXPECT_EQ(tasks.Done(),
            (std::vector<std::string>{"add:7", "pause:7", "resume:7", "remove:7", "removeall"}));
}
