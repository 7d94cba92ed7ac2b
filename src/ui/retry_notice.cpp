/*
 * Each method takes the one mutex. Start opens the notice and sets the floor to the bytes last
 * reported. A rise in bytes past that floor, or any installer report, closes the notice.
 */
#include "ui/retry_notice.h"

void RetryNotice::Start(int number, bool install) {
  std::lock_guard<std::mutex> hold(lock_);
  state_ = {true, install, number};
  // Example: with 500 reported and a restart that reports 0, the floor drops to 0, and the notice
  // ends at the first report above 0.
  fewest_ = last_;
}

void RetryNotice::OnBytes(int64_t doneBytes) {
  std::lock_guard<std::mutex> hold(lock_);
  last_ = doneBytes;
  if (!state_.active) return;
  if (doneBytes < fewest_) fewest_ = doneBytes;
  if (doneBytes > fewest_) state_.active = false;
}

void RetryNotice::OnInstallerProgress() {
  std::lock_guard<std::mutex> hold(lock_);
  state_.active = false;
}

RetryNotice::State RetryNotice::Current() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}
