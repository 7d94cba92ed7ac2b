/*
 * Runs the given command under pkexec, looked up on PATH, waits for it, and maps the outcome to an
 * ElevationResult: a failed start by its error, then pkexec's own exit codes 126 and 127, and any
 * other code as the program's.
 */
#include "platform/os/elevation.h"

#include <cerrno>

#include "platform/os/process.h"

namespace nuv::os {

namespace {

// pkexec's own codes; every other code is the program's.
constexpr int kPkexecNotAuthorized = 126;
constexpr int kPkexecFailed = 127;

}  // namespace

ElevatedRun RunThroughPkexec(const std::vector<std::string>& argv) {
  std::vector<std::string> command = {"pkexec"};
  command.insert(command.end(), argv.begin(), argv.end());
  SpawnOptions options;
  options.searchPath = true;
  const SpawnResult child = Spawn(command, options);
  ElevatedRun run;
  if (!child.Started()) {
    // ENOENT from the spawn means pkexec was not found; any other start failure counts as not
    // asked.
    run.result = child.error == ENOENT ? ElevationResult::kNoPkexec : ElevationResult::kNotAsked;
    return run;
  }
  run.exitCode = WaitForExit(child.pid);
  if (run.exitCode == kPkexecNotAuthorized)
    run.result = ElevationResult::kRefused;
  else if (run.exitCode == kPkexecFailed || run.exitCode < 0)
    run.result = ElevationResult::kNotAsked;
  else
    run.result = ElevationResult::kRan;
  return run;
}

}  // namespace nuv::os
