#include "platform/os/file_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace nuv::os {

namespace {

// More links than this on one way means a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

bool TrustedOwner(uid_t uid) {
  return uid == 0 || uid == geteuid();
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) return path;
  return std::string(cwd.data()) + "/" + path;
}

std::string ModeText(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The names of a path, without empty ones and ".".
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

std::string Join(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path += "/" + name;
  return path.empty() ? "/" : path;
}

std::string LinkTarget(const std::string& path) {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// Why one real folder (not a link) is not to be trusted; `leaf` is the folder itself, which must
// not be writable by anyone else even when sticky.
std::string LevelDistrust(const std::string& path, const struct stat& st, bool leaf) {
  if (!S_ISDIR(st.st_mode)) return path + ": not a folder";
  if (!TrustedOwner(st.st_uid)) return path + ": owned by uid " + std::to_string(st.st_uid);
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && (leaf || (st.st_mode & S_ISVTX) == 0))
    return path + ": mode " + ModeText(st.st_mode);
  return {};
}

enum class Missing {
  kRefuse,  // a missing level is a reason
  kAllow,   // the levels from the first missing one on will be made by us: nothing to check there
  kCreate,  // made on the way, each only once the levels above it passed
};

// Walks the folder from the root down, the way the kernel resolves it, so the reason given is
// the highest level that fails. A link is followed only when its owner could not have pointed it
// elsewhere (such as /var/run), and the way it leads to is checked level by level in turn; the
// folder itself is never a link.
std::string ChainDistrust(const std::string& folder, Missing missing, mode_t mode) {
  if (folder.empty()) return "(empty): missing";
  std::deque<std::string> rest = Components(Absolute(folder));
  std::vector<std::string> done;  // real folders that passed, from the root down
  struct stat root {};
  if (lstat("/", &root) != 0) return "/: missing";
  if (std::string why = LevelDistrust("/", root, false); !why.empty()) return why;
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      // The parent of a folder that passed is that folder's real parent: no link lies below it.
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(name);
    const std::string path = Join(done);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT || missing == Missing::kRefuse) return path + ": missing";
      if (missing == Missing::kAllow) return {};
      if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        const int error = errno;
        std::string why = path + ": " + std::strerror(error);
        errno = error;
        return why;
      }
      // Made by us, or by someone else a moment before: judged like any other level.
      if (lstat(path.c_str(), &st) != 0) return path + ": missing";
    }
    if (S_ISLNK(st.st_mode)) {
      if (rest.empty() || !TrustedOwner(st.st_uid) || ++links > kMaxLinks) return path + ": a link";
      const std::string target = LinkTarget(path);
      if (target.empty()) return path + ": a link";
      done.pop_back();
      if (target[0] == '/') done.clear();
      const std::deque<std::string> names = Components(target);
      rest.insert(rest.begin(), names.begin(), names.end());
      continue;
    }
    if (std::string why = LevelDistrust(path, st, false); !why.empty()) return why;
  }
  // The folder itself, also where a ".." made a level above it the last one.
  const std::string path = Join(done);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return path + ": missing";
  return LevelDistrust(path, st, true);
}

}  // namespace

std::string FolderDistrust(const std::string& folder) {
  return ChainDistrust(folder, Missing::kRefuse, 0);
}

std::string FolderToMakeDistrust(const std::string& folder) {
  return ChainDistrust(folder, Missing::kAllow, 0);
}

bool MakeTrustedFolderChain(const std::string& folder, mode_t mode, std::string* why) {
  errno = 0;
  std::string reason = ChainDistrust(folder, Missing::kCreate, mode);
  if (reason.empty()) return true;
  if (errno == 0 || errno == ENOENT) errno = EPERM;
  if (why) *why = std::move(reason);
  return false;
}

bool MakeTrustedFolder(const std::string& folder, mode_t mode) {
  if (folder.empty()) return false;
  if (mkdir(folder.c_str(), mode) == 0) {
    // The umask may have taken bits the folder needs to be the mode asked for; never more.
    chmod(folder.c_str(), mode);
  }
  return IsTrustedFolder(folder);
}

std::string ProgramDistrust(const std::string& program) {
  struct stat st {};
  if (program.empty() || lstat(program.c_str(), &st) != 0) return program + ": missing";
  if (S_ISLNK(st.st_mode)) return program + ": a link";
  if (!S_ISREG(st.st_mode)) return program + ": not a regular file";
  if (!TrustedOwner(st.st_uid)) return program + ": owned by uid " + std::to_string(st.st_uid);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return program + ": mode " + ModeText(st.st_mode);
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return FolderDistrust(".");
  return FolderDistrust(slash == 0 ? "/" : program.substr(0, slash));
}

bool IsOwnRegularFd(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         st.st_nlink == 1;
}

bool IsOwnRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == geteuid() && st.st_nlink == 1;
}

}  // namespace nuv::os
