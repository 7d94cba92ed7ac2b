// Why a run ended on the failed page, in the words of the language table: the last failure's
// download result code (with the HTTP status the server refused the package with, if any) or
// the installer's exit code.
#pragma once

#include <cstdint>

enum class FailureCause { kNetwork, kNotFound, kDiskFull, kFile, kDigest, kInstaller };

// install: the installer failed with code; otherwise code is the download result code and
// refusedStatus the server's HTTP status (0 when none came).
FailureCause CauseOfFailure(bool install, int32_t code, int32_t refusedStatus);

// The language table's key of the cause's one-line text ("fail_cause_..."); the installer's
// text takes its exit code.
const char16_t* FailureCauseKey(FailureCause cause);
