/*
 * Finds which running processes hold a given file open by comparing the file's device and inode
 * with the target of each numbered entry in every process's /proc fd folder, and reports each
 * match with its pid and its /proc comm name. A process whose fd folder can't be opened is
 * skipped.
 */
#include "platform/os/file_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/os/process_scan.h"

namespace nuv::os {

namespace {

bool IsNumber(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool HoldsFile(const std::string& fdDir, dev_t dev, ino_t ino) {
  DIR* dir = opendir(fdDir.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (!IsNumber(e->d_name)) continue;
    struct stat st;
    // stat follows the fd link to the open file itself, so the file is matched by device and inode
    // even when it was opened under another path.
    if (stat((fdDir + "/" + e->d_name).c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string CommandName(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

int OwnProcessId() { return static_cast<int>(getpid()); }

std::vector<FileHolder> FileHolders(const std::string& path) {
  std::vector<FileHolder> holders;
  struct stat target;
  // A path that can't be stat'ed gives an empty list.
  if (stat(path.c_str(), &target) != 0) return holders;
  for (int pid : RunningProcessIds())
    if (HoldsFile("/proc/" + std::to_string(pid) + "/fd", target.st_dev, target.st_ino))
      holders.push_back({pid, CommandName(pid)});
  return holders;
}

}  // namespace nuv::os
