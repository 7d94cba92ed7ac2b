// Asking for administrator rights the Linux way: the same program again through polkit's pkexec,
// which shows the desktop's password prompt (or a text prompt in a terminal).
#pragma once

#include <string>
#include <vector>

namespace nuv::os {

enum class ElevationResult {
  kRan,       // the program ran with the rights; exitCode is its own
  kRefused,   // the prompt was dismissed, or the password was wrong (pkexec's 126)
  kNotAsked,  // polkit could not ask (no authentication agent) or could not start it (127)
  kNoPkexec,  // pkexec is not installed
};

struct ElevatedRun {
  ElevationResult result = ElevationResult::kNoPkexec;
  int exitCode = -1;
};

// Runs `pkexec argv...` (pkexec looked up on PATH; argv[0] an absolute path) with our standard
// streams and waits for it.
ElevatedRun RunThroughPkexec(const std::vector<std::string>& argv);

}  // namespace nuv::os
