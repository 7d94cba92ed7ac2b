// The window's receiver is removed while engine threads still call into it: removing waits for
// the calls inside it, and no call starts after.
#include "session/notify_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "session/nuv_task.h"
#include "support/patience.h"

using namespace std::chrono_literals;

namespace {

// OnDownloadProgress sets inside_ and spins until release_ is set, so a test can hold an engine
// call inside the slot for as long as it needs.
class CountingHandler : public NuvNotifyHandler {
 public:
  void OnFinished(NuvTask&, int32_t) override {}
  void OnDownloadProgress(int64_t, int64_t, int32_t, int32_t) override {
    inside_ = true;
    while (!release_) std::this_thread::sleep_for(1ms);
    ++calls_;
    inside_ = false;
  }
  void OnInstall(NuvTask&, int32_t) override {}

  std::atomic<bool> inside_{false};
  std::atomic<bool> release_{false};
  std::atomic<int> calls_{0};
};

// An engine thread is held inside a call while another thread runs Remove. Remove must not return
// until the handler is released. After it returns, Call reaches no receiver.
TEST(NotifySlot, RemovingWaitsForTheCallInsideAndNoCallStartsAfter) {
  NotifySlot slot;
  CountingHandler handler;
  slot.Set(&handler);
  std::thread engine(
      [&] { slot.Call([](NuvNotifyHandler& h) { h.OnDownloadProgress(1, 1, 1, 1); }); });
  const auto deadline = std::chrono::steady_clock::now() + Patience(5s);
  while (!handler.inside_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(handler.inside_);

  std::future<void> removed = std::async(std::launch::async, [&] { slot.Remove(&handler); });
  // 100ms without completion is taken to mean Remove is blocked by the running call.
  EXPECT_EQ(removed.wait_for(100ms), std::future_status::timeout);  // the call is still inside
  handler.release_ = true;
  removed.get();
  EXPECT_FALSE(handler.inside_);
  EXPECT_EQ(handler.calls_, 1);
  engine.join();

  bool called = false;
  slot.Call([&](NuvNotifyHandler&) { called = true; });
  EXPECT_FALSE(called);
}

// Removing a receiver that is no longer the current one leaves the newer receiver set. The newer
// one is released in advance, so its call returns at once.
TEST(NotifySlot, RemoveLeavesANewerReceiverInPlace) {
  NotifySlot slot;
  CountingHandler older, newer;
  newer.release_ = true;
  slot.Set(&older);
  slot.Set(&newer);
  slot.Remove(&older);
  slot.Call([](NuvNotifyHandler& h) { h.OnDownloadProgress(1, 1, 1, 1); });
  EXPECT_EQ(newer.calls_, 1);
}

}  // namespace
