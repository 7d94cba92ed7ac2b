// Whether a growing byte count kept up with a floor over the last stretch of time: the engine's
// measure of a stalled transfer, for one connection and for a whole attempt.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace ns_NUK {

class LowSpeedWatch {
 public:
  LowSpeedWatch(int64_t floorBytesPerSec, int64_t stretchMs);

  // Feeds the count at a moment of a monotonic clock (milliseconds). True once a whole stretch
  // has been watched and less than the floor's worth arrived over the last one: a transfer that
  // stops is caught between one stretch and one stretch plus an eighth after its last byte.
  bool Stalled(int64_t nowMs, int64_t count);

 private:
  int64_t floor_;
  int64_t stretch_;
  int64_t step_;  // the spacing of the samples kept
  std::deque<std::pair<int64_t, int64_t>> samples_;  // (time, count), oldest first
};

}  // namespace ns_NUK
