/*
 * Keeps one process-wide EngineTimings, chosen on first use from NUV_ENGINE_FAST, then read and
 * replaced under one mutex.
 */
#include "engine/engine_timings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ns_NUK {

namespace {
// Written by tests before tasks start; read by every download and transfer thread.
std::mutex gTimingsLock;
EngineTimings& Timings() {
  // A function-local static is initialized once, so the environment is read only on the first
  // call.
  static EngineTimings timings = [] {
    const char* fast = std::getenv("NUV_ENGINE_FAST");
    return (fast && std::strcmp(fast, "1") == 0) ? FastEngineTimings() : EngineTimings{};
  }();
  return timings;
}
}  // namespace

EngineTimings FastEngineTimings() {
  // floorBytesPerSec, recordEveryMs and flushAgeMs keep their defaults.
  EngineTimings t;
  t.retryPauseMs = 50;
  t.pollMs = 20;
  t.stallMs = 1500;
  t.connectTimeoutSec = 3;
  t.lowSpeedTimeSec = 4;
  t.lockedRetryMs = 20;
  t.stretchMs = 1500;
  t.busyCapMs = 2000;
  t.busyBackoffMs = 100;
  t.endGameMinAgeMs = 300;
  return t;
}

EngineTimings GetEngineTimings() {
  std::lock_guard<std::mutex> guard(gTimingsLock);
  return Timings();
}

void SetEngineTimings(const EngineTimings& timings) {
  std::lock_guard<std::mutex> guard(gTimingsLock);
  Timings() = timings;
}

}  // namespace ns_NUK
