// The exit codes of an unattended run: what an administrator's deployment script tests. The
// README lists them; the numbers never change meaning.
#pragma once

enum class UnattendedExit : int {
  kInstalled = 0,
  kEndedOtherwise = 1,    // the run ended without installing for a reason not listed below
  kAgreementMissing = 2,  // AgreeLicense=1 was not given: nothing was started
  kFolderRefused = 3,     // the install folder was refused (rule, rights, cannot be created)
  kNoSpace = 4,           // not enough disk space for the package or the installation
  kDownloadFailed = 5,    // the download failed after the retries
  kInstallerFailed = 6,   // the product's installer failed after the retries
  kCancelled = 7,         // SIGINT or SIGTERM: the run stopped, a second run resumes it
  kProductRunning = 8,    // the product is running: it can't be installed over
  kBadCommandLine = 64,   // unattended keys empty, unknown, contradictory or not offered, or a
                          // proxy variable that can't be used
  kStartupStopped = 255,  // the start-up stopped (not root, configuration, another instance)
};

inline int ExitCode(UnattendedExit code) {
  return static_cast<int>(code);
}
