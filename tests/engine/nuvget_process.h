// The command-line front of the engine as a child process: fast engine timings, every remote
// party but the package server a closed loopback port, stderr discarded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace enginetest {

extern const std::string kNuvget;

// Starts nuvget with args (args[0] is the program) and extra "NAME=value" entries added to the
// environment; -1 when it could not be started.
pid_t SpawnNuvget(const std::vector<std::string>& args,
                  const std::vector<std::string>& extraEnv = {});
// The exit code, or -1 when the child did not end in time (it is killed then).
int WaitExit(pid_t pid, std::chrono::seconds timeout);

}  // namespace enginetest
