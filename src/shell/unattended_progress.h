// What an unattended run prints while it goes: on a terminal one line that redraws (page,
// percent, bytes, speed, remaining time); into a file or a pipe one line per change of page and
// one per 10 % step, so a deployment log stays short.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

struct ProgressSample {
  std::string page;   // the window's page: before, download, after, failed
  int percent = 0;    // the window's progress bar (download and install together)
  int64_t done = 0;   // bytes downloaded over every package
  int64_t total = 0;  // bytes to download over every package (0 until known)
  double speed = 0;   // bytes per second, recently
};

// "download  42%  12.6 MiB / 30.0 MiB  2.1 MiB/s  0:09 left"; the parts not known yet are left
// out or shown as "--".
std::string FormatProgressLine(const ProgressSample& sample);

// The download speed over the last few seconds of samples.
class SpeedMeter {
 public:
  using Clock = std::chrono::steady_clock;
  void Add(int64_t done, Clock::time_point when);
  double BytesPerSecond() const;

 private:
  std::deque<std::pair<Clock::time_point, int64_t>> samples_;
};

class ProgressPrinter {
 public:
  ProgressPrinter(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  void Show(const ProgressSample& sample);
  // Ends a redrawn line, so what follows starts on a line of its own.
  void End();

 private:
  std::FILE* out_;
  bool terminal_;
  std::string drawn_;     // the terminal line as last drawn
  std::string lastPage_;  // pipe: the page of the last line
  int lastStep_ = -1;     // pipe: the 10 % step of the last line
};
