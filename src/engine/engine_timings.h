// Pauses and time-outs of the engine. The shipped values are the defaults; tests shorten them
// (SetEngineTimings, or NUV_ENGINE_FAST=1 in the environment of a spawned process).
#pragma once

namespace ns_NUK {

struct EngineTimings {
  int retryPauseMs = 5000;  // between two attempts
  int pollMs = 200;         // the downloader's polling period
  int stallMs = 10000;      // no data for this long fails a running connection
  int connectTimeoutSec = 10;
  int lowSpeedTimeSec = 60;  // below 1 byte/s for this long ends a transfer
  int lockedRetryMs = 1000;  // between tries to cut the resume record of a locked file
  // The low-speed floor: a connection that received less than floorBytesPerSec over the last
  // stretch is dropped as stalled. 1 KiB/s is about a 256 kbit/s link shared by the 24
  // connections; 20 s lets a slow link's connection set-up and a congestion pause pass, and keeps a
  // stalling server from holding a range for more than about half a minute.
  int floorBytesPerSec = 1024;
  int stretchMs = 20000;
  // A busy server (503, 429): its Retry-After is followed up to busyCapMs; without one, waits
  // grow from busyBackoffMs, doubling, up to the same cap.
  int busyCapMs = 60000;
  int busyBackoffMs = 1000;
  // The resume record is saved at least this often while bytes reach the file, and a
  // connection's write-behind buffer holds received bytes no longer than flushAgeMs.
  int recordEveryMs = 1000;
  int flushAgeMs = 100;
  // The end game takes over a running range only once its speed was measured this long.
  int endGameMinAgeMs = 500;
};

// Read once from the environment on first use (NUV_ENGINE_FAST=1 selects FastEngineTimings).
EngineTimings GetEngineTimings();
void SetEngineTimings(const EngineTimings& timings);
EngineTimings FastEngineTimings();

}  // namespace ns_NUK
