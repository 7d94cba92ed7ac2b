/*
 * Turns download progress into text for a run that reports on a stream. FormatProgressLine builds
 * one line from a ProgressSample. SpeedMeter keeps recent (time, bytes) samples and gives the rate
 * over them. ProgressPrinter redraws a single line in place on a terminal; elsewhere it prints a
 * new line for each page and each ten-percent step. End closes a redrawn line with a newline.
 */
#include "shell/unattended_progress.h"

#include <algorithm>
#include <cinttypes>

namespace {

// Samples older than this are dropped, but at least two are always kept.
constexpr auto kSpeedWindow = std::chrono::seconds(5);

std::string Bytes(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Divides by 1024 at most four times; 1536 gives "1.5 KiB", and plain bytes have no decimals.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string Duration(int64_t seconds) {
  char text[32];
  // 3725 seconds gives "1:02:05"; under an hour 125 gives "2:05".
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  return text;
}

}  // namespace

std::string FormatProgressLine(const ProgressSample& s) {
  char percent[8];
  // Width 3 keeps the column steady: 42 gives " 42%".
  std::snprintf(percent, sizeof percent, "%3d%%", s.percent);
  std::string line = s.page + "  " + percent;
  if (s.total > 0) {
    line += "  " + Bytes(static_cast<double>(s.done)) + " / " + Bytes(static_cast<double>(s.total));
    // A finished package shows no speed or time left.
    if (s.done >= s.total) return line + "  downloaded";
    line += "  " + Bytes(s.speed) + "/s";
    // Below 1 byte per second no estimate is made, which keeps the division away from near-zero
    // rates.
    if (s.speed >= 1)
      line += "  " + Duration(static_cast<int64_t>((s.total - s.done) / s.speed)) + " left";
    else
      line += "  --:-- left";
  }
  return line;
}

void SpeedMeter::Add(int64_t done, Clock::time_point when) {
  // A restarted package counts from zero again: the old samples say nothing about it.
  if (!samples_.empty() && done < samples_.back().second) samples_.clear();
  samples_.emplace_back(when, done);
  while (samples_.size() > 2 && when - samples_.front().first > kSpeedWindow) samples_.pop_front();
}

double SpeedMeter::BytesPerSecond() const {
  // Two samples at 0 s with 0 bytes and at 4 s with 2 MiB give 524288 bytes per second.
  if (samples_.size() < 2) return 0;
  const double seconds =
      std::chrono::duration<double>(samples_.back().first - samples_.front().first).count();
  if (seconds <= 0) return 0;
  return static_cast<double>(samples_.back().second - samples_.front().second) / seconds;
}

void ProgressPrinter::Show(const ProgressSample& sample) {
  const std::string line = FormatProgressLine(sample);
  if (terminal_) {
    // An unchanged line is not redrawn.
    if (line == drawn_) return;
    // Back to the start of the line, the new text, the rest of the old one wiped.
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    std::fflush(out_);
    drawn_ = line;
    return;
  }
  // Off a terminal, 35% is step 3, so the next line prints at 40% or on a new page.
  const int step = sample.percent / 10;
  if (sample.page == lastPage_ && step <= lastStep_) return;
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
  // A new page starts at step -1, so its first sample always prints.
  if (sample.page != lastPage_) lastStep_ = -1;
  lastPage_ = sample.page;
  lastStep_ = std::max(lastStep_, step);
}

void ProgressPrinter::End() {
  // Only a drawn terminal line needs ending, so the next output starts on a fresh line.
  if (terminal_ && !drawn_.empty()) {
    std::fprintf(out_, "\n");
    std::fflush(out_);
    drawn_.clear();
  }
}
