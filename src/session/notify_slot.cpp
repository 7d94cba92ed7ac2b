/*
 * Set and Remove swap the receiver under lock_ and then wait on idle_ until calls_ is zero; Leave
 * wakes them when the last counted call ends.
 */
#include "session/notify_slot.h"

void NotifySlot::Set(NuvNotifyHandler* handler) {
  std::unique_lock<std::mutex> hold(lock_);
  handler_ = handler;
  WaitForCalls(hold);
}

void NotifySlot::Remove(NuvNotifyHandler* handler) {
  std::unique_lock<std::mutex> hold(lock_);
  if (handler_ != handler) return;
  handler_ = nullptr;
  WaitForCalls(hold);
}

NuvNotifyHandler* NotifySlot::Enter() {
  std::lock_guard<std::mutex> hold(lock_);
  // No receiver means no count, so Call returns before Leave.
  if (handler_) ++calls_;
  return handler_;
}

void NotifySlot::Leave() {
  std::lock_guard<std::mutex> hold(lock_);
  if (--calls_ == 0) idle_.notify_all();
}

void NotifySlot::WaitForCalls(std::unique_lock<std::mutex>& hold) {
  idle_.wait(hold, [this] { return calls_ == 0; });
}
