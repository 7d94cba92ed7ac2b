#include "platform/os/session_environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/os/unique_fd.h"

namespace nuv::os {

namespace {

// Far more than sudo, a terminal and a shell or two put between a desktop and us.
constexpr int kMaxGenerations = 32;
// /proc/<pid>/environ is what the process was started with; a session's is a few KiB.
constexpr size_t kMaxEnvironBytes = 1 << 20;

// Reads a file below an open /proc/<pid> folder. Through that folder's descriptor a process that
// ended fails the read instead of showing a newer process that got the same id.
std::optional<std::string> ReadBelow(int dirFd, const char* name) {
  UniqueFd fd(openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxEnvironBytes) return std::nullopt;
  }
  return text;
}

// The first number after "<key>:\t" in /proc/<pid>/status.
std::optional<long> StatusNumber(const std::string& status, const std::string& key) {
  const std::string tag = "\n" + key + ":";
  const size_t at = status.find(tag);
  if (at == std::string::npos) return std::nullopt;
  const char* start = status.c_str() + at + tag.size();
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::map<std::string, std::string>> SessionVariables(
    uid_t uid, pid_t from, const std::vector<std::string>& names) {
  pid_t pid = from;
  for (int generation = 0; generation < kMaxGenerations && pid > 1; ++generation) {
    const std::string dir = "/proc/" + std::to_string(pid);
    UniqueFd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return std::nullopt;
    std::optional<std::string> status = ReadBelow(dirFd.get(), "status");
    if (!status) return std::nullopt;
    std::optional<long> realUid = StatusNumber("\n" + *status, "Uid");
    std::optional<long> parent = StatusNumber("\n" + *status, "PPid");
    if (!realUid || !parent) return std::nullopt;
    if (static_cast<uid_t>(*realUid) != uid) {
      pid = static_cast<pid_t>(*parent);
      continue;
    }
    std::optional<std::string> environ = ReadBelow(dirFd.get(), "environ");
    if (!environ) return std::nullopt;
    std::map<std::string, std::string> found;
    size_t pos = 0;
    while (pos < environ->size()) {
      size_t end = environ->find('\0', pos);
      if (end == std::string::npos) end = environ->size();
      const std::string entry = environ->substr(pos, end - pos);
      pos = end + 1;
      const size_t eq = entry.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = entry.substr(0, eq);
      if (std::find(names.begin(), names.end(), name) != names.end())
        found[name] = entry.substr(eq + 1);
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace nuv::os
