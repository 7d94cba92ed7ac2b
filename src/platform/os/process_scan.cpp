#include "platform/os/process_scan.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace nuv::os {

namespace {

// A /proc entry name that is a process id: digits only, and a value that fits.
bool ParsePid(const char* name, int& pid) {
  if (!*name) return false;
  long value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > 0x7fffffff) return false;
  }
  pid = static_cast<int>(value);
  return pid > 0;
}

}  // namespace

std::vector<int> RunningProcessIds() {
  std::vector<int> ids;
  DIR* proc = opendir("/proc");
  if (!proc) return ids;
  while (dirent* e = readdir(proc)) {
    int pid = 0;
    if (ParsePid(e->d_name, pid)) ids.push_back(pid);
  }
  closedir(proc);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string ProcessExecutablePath(int pid) {
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : target.string();
}

std::optional<RunningProcess> FindProcessByExecutable(const std::string& text) {
  // An empty text is in every path: it names no product.
  if (text.empty()) return std::nullopt;
  const int own = static_cast<int>(getpid());
  for (int pid : RunningProcessIds()) {
    if (pid == own) continue;
    std::string path = ProcessExecutablePath(pid);
    if (!path.empty() && path.find(text) != std::string::npos)
      return RunningProcess{pid, std::move(path)};
  }
  return std::nullopt;
}

}  // namespace nuv::os
