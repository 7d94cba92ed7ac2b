// The program's own optional shared objects (the WebKit views, the automatic proxy
// configuration), loaded with dlopen from the program's own folder and nowhere else.
#pragma once

#include <sys/types.h>

#include <string>

// What every module of ours exports as `nuv_module_abi`: a module built by another compiler, or
// for another version of the interfaces between them, is not used.
#define NUV_MODULE_ABI "nuv-module-1 " __VERSION__

namespace nuv::os {

inline constexpr char kModuleAbiSymbol[] = "nuv_module_abi";

struct OwnModule {
  void* handle = nullptr;  // kept for the process's life; nullptr when not loaded
  std::string path;
  std::string problem;  // why it is not loaded
};

// Loads <the program's folder>/<fileName>. The program runs as root, so the file and its folder
// must be beyond the reach of other accounts: owned by root, by us or by the owner of the
// program file itself (who could change the program anyway), not writable by group or others,
// and the file a regular file, not a link. The file that was checked is the one loaded (through
// its descriptor), and its `nuv_module_abi` must be ours.
OwnModule LoadOwnModule(const std::string& fileName);
// The same from another folder, trusting root, us and `trustedOwner` (tests).
OwnModule LoadModuleFrom(const std::string& folder, const std::string& fileName,
                         uid_t trustedOwner);
// A symbol of a loaded module, or nullptr.
void* OwnModuleSymbol(const OwnModule& module, const char* name);

}  // namespace nuv::os
