// The download page's word that a retry is under way: from the moment a failure takes a retry
// until bytes flow again (or the installer reports again), the remaining-time line gives way to
// "retrying (n of 8)". Written by the controller's threads, read by the progress tick.
#pragma once

#include <cstdint>
#include <mutex>

class RetryNotice {
 public:
  struct State {
    bool active = false;
    bool install = false;  // an installation failed (else a download)
    int number = 0;        // the retry taken, 1..8
  };

  // A failure took retry `number`.
  void Start(int number, bool install);
  // The download's bytes now: once they grow past the fewest seen since the retry (a restart
  // may begin again from fewer), the run is moving and the notice ends.
  void OnBytes(int64_t doneBytes);
  // The product installer reported progress: it runs again.
  void OnInstallerProgress();
  State Current() const;

 private:
  mutable std::mutex lock_;  // guards the members below
  State state_;
  int64_t last_ = 0;    // the bytes last reported
  int64_t fewest_ = 0;  // the fewest bytes reported since the retry
};
