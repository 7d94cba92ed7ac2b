// A server that answers 503 (unavailable) or 429 (too many requests) is busy, not broken: the
// engine comes back after the wait it asked for (Retry-After), bounded, or after a growing one.
#pragma once

#include <cstdint>

#include "engine/engine_timings.h"

namespace ns_NUK {

inline bool IsBusyStatus(int httpCode) {
  return httpCode == 503 || httpCode == 429;
}

// Milliseconds to wait before asking a busy server again: its Retry-After (seconds, 0 when it
// sent none) up to the cap; without one busyBackoffMs doubled `step` times, up to the cap.
int64_t BusyWaitMs(int64_t retryAfterSec, int step, const EngineTimings& timings);

}  // namespace ns_NUK
