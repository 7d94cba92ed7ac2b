// The program's start-up for an unattended run: the usual start-up with the window on the
// off-screen host, the command line's folder and language applied, and the run's outcome as the
// process exit code (with its reason on standard error).
#pragma once

#include <string>
#include <vector>

#include "shell/unattended_options.h"

class NuvMgr;

// argv[1..] and the options read from them (enabled); the exit code of UnattendedExit.
int RunUnattendedStartup(const std::vector<std::string>& args, const UnattendedOptions& options,
                         NuvMgr& mgr);
