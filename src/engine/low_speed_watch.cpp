#include "engine/low_speed_watch.h"

namespace ns_NUK {

LowSpeedWatch::LowSpeedWatch(int64_t floorBytesPerSec, int64_t stretchMs)
    : floor_(floorBytesPerSec), stretch_(stretchMs > 0 ? stretchMs : 1) {
  step_ = stretch_ / 8 > 0 ? stretch_ / 8 : 1;
}

bool LowSpeedWatch::Stalled(int64_t nowMs, int64_t count) {
  if (samples_.empty() || nowMs - samples_.back().first >= step_)
    samples_.emplace_back(nowMs, count);
  // The oldest sample kept is the newest one that lies a whole stretch back.
  while (samples_.size() >= 2 && nowMs - samples_[1].first >= stretch_) samples_.pop_front();
  const auto& [since, then] = samples_.front();
  const int64_t span = nowMs - since;
  if (span < stretch_) return false;
  return (count - then) * 1000 < floor_ * span;
}

}  // namespace ns_NUK
