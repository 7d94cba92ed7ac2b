#include "engine/server_busy.h"

#include <algorithm>

namespace ns_NUK {

int64_t BusyWaitMs(int64_t retryAfterSec, int step, const EngineTimings& timings) {
  const int64_t cap = timings.busyCapMs;
  // Compared in seconds first: a server's huge value must not overflow the product.
  if (retryAfterSec > 0) return retryAfterSec > cap / 1000 ? cap : retryAfterSec * 1000;
  int64_t wait = timings.busyBackoffMs;
  for (int i = 0; i < step && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

}  // namespace ns_NUK
