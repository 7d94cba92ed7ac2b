/*
 * Resolves a bare program name to the first executable in a fixed folder list that also passes
 * ProgramDistrust; a test can replace the list under a mutex.
 */
#include "platform/os/system_programs.h"

#include <unistd.h>

#include <mutex>

#include "platform/os/file_trust.h"

namespace nuv::os {

namespace {

const std::vector<std::string> kSystemFolders = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                                 "/usr/bin",        "/sbin",          "/bin"};

std::mutex gFoldersLock;  // guards gFolders
std::vector<std::string> gFolders;

}  // namespace

std::string FindSystemProgram(const std::string& name) {
  // Names that could leave the folder are refused.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> hold(gFoldersLock);
    // The list is copied under the lock, so the search runs unlocked and a replacement made
    // meanwhile does not change the list mid-search.
    folders = gFolders.empty() ? kSystemFolders : gFolders;
  }
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && ProgramDistrust(candidate).empty())
      return candidate;
  }
  return {};
}

void SetSystemProgramFolders(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> hold(gFoldersLock);
  gFolders = std::move(folders);
}

}  // namespace nuv::os
