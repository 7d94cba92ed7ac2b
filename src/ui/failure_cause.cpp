/*
 * Maps a run's last failure to a FailureCause, and the cause to its language-table key.
 */
#include "ui/failure_cause.h"

namespace {

// Download result codes (the engine's).
constexpr int32_t kResultFileError = 9;
constexpr int32_t kResultDiskFull = 10;
constexpr int32_t kResultMd5Mismatch = 11;

}  // namespace

FailureCause CauseOfFailure(bool install, int32_t code, int32_t refusedStatus) {
  // An installer failure wins, so the code is not read as a download result.
  if (install) return FailureCause::kInstaller;
  // A disk-full, digest or file result names its cause whatever the HTTP status.
  switch (code) {
    case kResultDiskFull:
      return FailureCause::kDiskFull;
    case kResultMd5Mismatch:
      return FailureCause::kDigest;
    case kResultFileError:
      return FailureCause::kFile;
    default:
      // The server answered but would not give the package; anything else never got through.
      return refusedStatus == 404 || refusedStatus == 410 ? FailureCause::kNotFound
                                                          : FailureCause::kNetwork;
  }
}

const char16_t* FailureCauseKey(FailureCause cause) {
  switch (cause) {
    case FailureCause::kNotFound:
      return u"fail_cause_not_found";
    case FailureCause::kDiskFull:
      return u"fail_cause_disk_full";
    case FailureCause::kFile:
      return u"fail_cause_file";
    case FailureCause::kDigest:
      return u"fail_cause_digest";
    case FailureCause::kInstaller:
      return u"fail_cause_installer";
    case FailureCause::kNetwork:
      break;
  }
  // kNetwork, and any value outside the enumeration, reaches the network key after the switch.
  return u"fail_cause_network";
}
