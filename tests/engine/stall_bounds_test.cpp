// The bounds of a sick network, by their mechanism and on a clock of the test's own: when a
// stream counts as stalled, and how long a busy server is waited for.
#include <gtest/gtest.h>

#include <functional>

#include "engine/low_speed_watch.h"
#include "engine/server_busy.h"

using ns_NUK::BusyWaitMs;
using ns_NUK::EngineTimings;
using ns_NUK::LowSpeedWatch;

namespace {

constexpr int64_t kFloor = 1024;     // bytes per second
constexpr int64_t kStretch = 20000;  // ms

// Feeds the watch every 100 ms for `forMs` with the count the stream has at each moment; the
// first moment it reports a stall, or -1.
int64_t FirstStall(const std::function<int64_t(int64_t)>& countAt, int64_t forMs) {
  LowSpeedWatch watch(kFloor, kStretch);
  for (int64_t t = 0; t <= forMs; t += 100)
    if (watch.Stalled(t, countAt(t))) return t;
  return -1;
}

}  // namespace

TEST(LowSpeedWatchTest, StallsAreCaughtWithinAStretchAndAnEighth) {
  const int64_t bound = kStretch + kStretch / 8;
  struct Case {
    const char* name;
    std::function<int64_t(int64_t)> countAt;
    int64_t silentFrom;  // the stall begins here (-1: never stalls)
  } cases[] = {
      {"headers, then nothing", [](int64_t) { return 0; }, 0},
      {"one byte every 0.5 s", [](int64_t t) { return t / 500; }, 0},
      {"one byte every 2 s", [](int64_t t) { return t / 2000; }, 0},
      {"just under the floor", [](int64_t t) { return t * (kFloor - 8) / 1000; }, 0},
      {"a fast start, then nothing", [](int64_t t) { return std::min<int64_t>(t, 30000) * 100000; },
       30000},
      {"just over the floor", [](int64_t t) { return t * (kFloor + 8) / 1000; }, -1},
      {"a slow link's share, 2 KiB/s", [](int64_t t) { return t * 2048 / 1000; }, -1},
      // Bursts with pauses shorter than a stretch keep above the floor on average.
      {"64 KiB every 15 s", [](int64_t t) { return (t / 15000 + 1) * 65536; }, -1},
  };
  for (const Case& c : cases) {
    const int64_t at = FirstStall(c.countAt, 10 * kStretch);
    if (c.silentFrom < 0) {
      EXPECT_EQ(at, -1) << c.name;
      continue;
    }
    EXPECT_GE(at, c.silentFrom + kStretch) << c.name;  // never before a whole stretch
    EXPECT_LE(at, c.silentFrom + bound) << c.name;
  }
}

TEST(BusyWaitTest, RetryAfterIsFollowedUpToTheCapAndOtherwiseWaitsGrow) {
  const EngineTimings t;  // the shipped values: a minute at most, from one second
  struct Case {
    int64_t retryAfterSec;
    int step;
    int64_t waitMs;
  } cases[] = {
      {8, 0, 8000},   {8, 5, 8000},  // the server's word, whatever the step
      {60, 0, 60000}, {61, 0, 60000}, {86400 * 365, 0, 60000}, {INT64_MAX, 0, 60000},
      {0, 0, 1000},   {0, 1, 2000},  {0, 3, 8000}, {0, 5, 32000}, {0, 6, 60000}, {0, 60, 60000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BusyWaitMs(c.retryAfterSec, c.step, t), c.waitMs)
        << c.retryAfterSec << " s, step " << c.step;
}
