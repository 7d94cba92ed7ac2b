/*
 * Runs task commands on one worker thread, in the order they were queued. QueueAdd and
 * QueueCommand fill a TaskCommand, and Queue appends it to the deque under lock_ and wakes the
 * worker. Run pops one command at a time and calls the matching ITaskManager method with the lock
 * released. StartWorker sets the manager and starts Run; commands queued before that wait in the
 * deque. StopWorker, which the destructor also calls, sets stop_ and joins, and Run returns at its
 * next wake even with commands left.
 */
#include "engine/task_operator.h"

#include "log/simple_log.h"

namespace ns_NUK {

CTaskOperator::~CTaskOperator() {
  // Joins the worker before the members Run reads are destroyed; with no worker started this
  // returns at once.
  StopWorker();
}

bool CTaskOperator::StartWorker(ITaskManager* manager) {
  if (!manager || manager_) return false;
  manager_ = manager;
  worker_ = std::thread(&CTaskOperator::Run, this);
  return true;
}

bool CTaskOperator::QueueAdd(const std::u16string& url, const std::u16string& folder,
                             const std::u16string& reserved, int pid,
                             const std::u16string& exeVersion, const std::u16string& md5,
                             int value, const std::u16string& sha256) {
  TaskCommand c;
  c.pid = pid;
  c.type = kCommandAdd;
  c.value = value;
  c.url = url;
  c.folder = folder;
  c.reserved = reserved;
  c.md5 = md5;
  c.sha256 = sha256;
  c.exeVersion = exeVersion;
  Queue(std::move(c));
  return true;
}

bool CTaskOperator::QueueCommand(int type, int taskId) {
  TaskCommand c;
  c.type = type;
  c.taskId = taskId;
  Queue(std::move(c));
  return true;
}

void CTaskOperator::Queue(TaskCommand command) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(command));
  }
  wake_.notify_one();
}

void CTaskOperator::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set while holding the lock so the worker cannot test its predicate, see false, and then
    // sleep past the notify below.
    stop_.store(true);
  }
  wake_.notify_all();
  worker_.join();
}

void CTaskOperator::Run() {
  for (;;) {
    TaskCommand c;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return !queue_.empty() || stop_.load(); });
      if (!manager_ || stop_.load()) return;
      if (queue_.empty()) continue;
      c = std::move(queue_.front());
      queue_.pop_front();
    }
    NUV_LOG(3, "[INFO] handle type=[%d], pid=[%d], taskid=[%d]", c.type, c.pid, c.taskId);
    switch (c.type) {
      case kCommandAdd:
        manager_->AddTask(c.url, c.folder, c.reserved, c.pid, c.exeVersion, c.md5, c.value,
                          c.sha256);
        break;
      case kCommandRemove:
        manager_->RemoveTask(c.taskId);
        break;
      case kCommandPause:
        manager_->PauseTask(c.taskId);
        break;
      case kCommandResume:
        manager_->ResumeTask(c.taskId);
        break;
      case kCommandRemoveAll:
        manager_->RemoveAllTasks();
        break;
      default:
        break;
    }
  }
}

}  // namespace ns_NUK
