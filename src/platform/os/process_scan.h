// Running processes by their executable file (a scan of /proc), for the check that the product
// is not running while it is installed again.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nuv::os {

struct RunningProcess {
  int pid = 0;
  std::string executablePath;  // readlink of /proc/<pid>/exe
};

// The ids of the running processes, ascending; empty when /proc cannot be read.
std::vector<int> RunningProcessIds();

// The full path of the process's executable; empty when the process has ended or its link may
// not be read (a kernel thread, another user's process while not root).
std::string ProcessExecutablePath(int pid);

// The running process with the lowest id, other than this one, whose executable path contains
// text (plain, case-sensitive); nothing when there is none or text is empty. Processes that end
// during the scan or cannot be read are passed over.
std::optional<RunningProcess> FindProcessByExecutable(const std::string& text);

}  // namespace nuv::os
