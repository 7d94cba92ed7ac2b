// SIGINT and SIGTERM during an unattended run: caught, so that the run ends the way the tray
// exit ends it (the run configuration and the resume record stay) instead of dying mid-write.
#pragma once

class StopSignals {
 public:
  // Catches the first of the two signals until destroyed (a second one has its default effect);
  // the previous handlers come back then.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal caught first, or 0.
  static int Caught();
};
