#include "platform/os/own_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/folders.h"
#include "platform/os/unique_fd.h"

namespace nuv::os {

namespace {

// Empty when no account but root, us and the program's owner can change what st describes.
std::string ReachProblem(const struct stat& st, uid_t programOwner) {
  if (st.st_uid != 0 && st.st_uid != geteuid() && st.st_uid != programOwner)
    return "owned by uid " + std::to_string(st.st_uid);
  if (st.st_mode & 022) return "writable by group or others";
  return {};
}

}  // namespace

OwnModule LoadOwnModule(const std::string& fileName) {
  const std::string program = ModulePath();
  const size_t slash = program.rfind('/');
  struct stat programStat;
  if (program.empty() || slash == std::string::npos || stat("/proc/self/exe", &programStat) != 0) {
    OwnModule module;
    module.problem = "the program's folder is unknown";
    return module;
  }
  return LoadModuleFrom(slash == 0 ? "/" : program.substr(0, slash), fileName, programStat.st_uid);
}

OwnModule LoadModuleFrom(const std::string& folder, const std::string& fileName,
                         uid_t trustedOwner) {
  OwnModule module;
  module.path = folder + "/" + fileName;
  if (fileName.empty() || fileName.find('/') != std::string::npos) {
    module.problem = "not a file name";
    return module;
  }
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (dir.get() < 0 || fstat(dir.get(), &st) != 0) {
    module.problem = std::string("folder: ") + std::strerror(errno);
    return module;
  }
  if (std::string problem = ReachProblem(st, trustedOwner); !problem.empty()) {
    module.problem = "folder " + problem;
    return module;
  }
  UniqueFd file(openat(dir.get(), fileName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0 || fstat(file.get(), &st) != 0) {
    module.problem = std::strerror(errno);
    return module;
  }
  if (!S_ISREG(st.st_mode)) {
    module.problem = S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file";
    return module;
  }
  if (std::string problem = ReachProblem(st, trustedOwner); !problem.empty()) {
    module.problem = problem;
    return module;
  }
  const std::string checked = "/proc/self/fd/" + std::to_string(file.get());
  void* handle = dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    module.problem = error ? error : "dlopen failed";
    // dlerror names the descriptor's path; the module's own name says more.
    for (size_t at; (at = module.problem.find(checked)) != std::string::npos;)
      module.problem.replace(at, checked.size(), fileName);
    return module;
  }
  const auto* abi = static_cast<const char*>(dlsym(handle, kModuleAbiSymbol));
  if (!abi || std::strcmp(abi, NUV_MODULE_ABI) != 0) {
    module.problem = std::string("built for another program (") + (abi ? abi : "no abi") + ")";
    dlclose(handle);
    return module;
  }
  module.handle = handle;
  // The descriptor stays open with the module: the loader knows a module by the name it was
  // loaded under, and a later module given the same descriptor number would be taken for it.
  file.release();
  return module;
}

void* OwnModuleSymbol(const OwnModule& module, const char* name) {
  return module.handle ? dlsym(module.handle, name) : nullptr;
}

}  // namespace nuv::os
