/*
 * Turns UTF-16 requests into argument vectors and starts them through nuv::os::Spawn. Each call
 * chooses whether PATH is searched, whether stdio is discarded, whether the child is detached or
 * given its own process group, and whom it runs as. Waiting calls block in WaitForExit or
 * WaitForExitWithin. Desktop entries and window activation go to nuv::os helpers, and failures are
 * logged through NUV_LOG.
 */
#include "platform/process_launch.h"

#include <cerrno>
#include <string>
#include <vector>

#include "log/simple_log.h"
#include "platform/folder_utils.h"
#include "platform/os/cmdline_split.h"
#include "platform/os/desktop_entry.h"
#include "platform/os/file_trust.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/window_socket.h"
#include "xml/utf.h"

namespace platform {

namespace {

constexpr size_t kHiddenCommandBuffer = 260;
constexpr const char* kWindowClass = "NUV";

std::vector<std::string> ToUtf8(const std::vector<std::u16string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::u16string& a : args) out.push_back(WideToUtf8(a));
  return out;
}

// Parameters alone follow the rules of every argument after the program name.
std::vector<std::string> SplitParameters(const std::u16string& parameters) {
  // Splitting "x " + parameters and dropping the first token makes quotes work as they do for
  // later arguments: u"a \"b c\"" gives "a" and "b c".
  std::vector<std::u16string> args = nuv::os::SplitCommandLine(u"x " + parameters);
  if (!args.empty()) args.erase(args.begin());
  return ToUtf8(args);
}

// Maps a Spawn errno onto the shell codes; any errno not listed here reports access denied.
int ShellCodeFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kShellFileNotFound;
    case ENOMEM:
    case EAGAIN:
      return kShellOutOfMemory;
    default:
      return kShellAccessDenied;
  }
}

bool LooksLikeUrl(const std::string& text) {
  size_t colon = text.find(':');
  return colon != std::string::npos && colon > 1 && text.find('/') > colon;
}

}  // namespace

int RunExe(const std::u16string& path, const std::u16string& parameters, bool skipExistenceCheck) {
  std::string file = WideToUtf8(path);
  std::string params = WideToUtf8(parameters);
  NUV_LOG(3, "[INFO] RunExe: \n path=[%s] \n param=[%s] \n hide=[%d], block=[%d].", file.c_str(),
          params.c_str(), 0, 1);
  nuv::os::HeldFile held;
  if (!skipExistenceCheck) {
    // The file is opened before spawning and is closed only after the child has exited.
    if (int err = held.Open(file)) {
      NUV_LOG(1, "[ERROR] RunExe failed! err=[%d]", err);
      return -1;
    }
  }
  std::vector<std::string> argv{file};
  for (std::string& a : SplitParameters(parameters)) argv.push_back(std::move(a));
  nuv::os::SpawnOptions options;
  // PATH is searched only when the existence check is skipped; otherwise the path is started as
  // given.
  options.searchPath = skipExistenceCheck;
  nuv::os::SpawnResult child = nuv::os::Spawn(argv, options);
  if (!child.Started()) {
    NUV_LOG(1, "[ERROR] RunExe failed! err=[%d]", child.error);
    return -1;
  }
  int code = nuv::os::WaitForExit(child.pid);
  held.Close();
  NUV_LOG(3, "[INFO] RunExe ret=[%d].", code);
  return code;
}

bool MakeExecutable(const std::u16string& path) {
  return nuv::os::MakeExecutable(WideToUtf8(path));
}

bool RunHidden(const std::u16string& commandLine, std::chrono::milliseconds limit) {
  // The length is checked in UTF-16 units before splitting, so an over-long line is refused
  // without spawning anything.
  if (commandLine.size() >= kHiddenCommandBuffer) return false;
  std::vector<std::string> argv = ToUtf8(nuv::os::SplitCommandLine(commandLine));
  if (argv.empty()) return false;
  nuv::os::SpawnOptions options;
  options.searchPath = true;
  options.nullStdio = true;
  options.ownProcessGroup = true;
  nuv::os::SpawnResult child = nuv::os::Spawn(argv, options);
  if (!child.Started()) return false;
  std::optional<int> code = nuv::os::WaitForExitWithin(child.pid, limit);
  // An empty result means the limit passed, so only an exit with 0 in time gives true.
  return code && *code == 0;
}

namespace {

nuv::os::SpawnResult SpawnCommandLine(const std::u16string& commandLine, bool hidden, bool detach) {
  std::vector<std::string> argv = ToUtf8(nuv::os::SplitCommandLine(commandLine));
  if (argv.empty()) return {-1, EINVAL};
  nuv::os::SpawnOptions options;
  options.searchPath = true;
  options.nullStdio = hidden;
  // A detached child gets no group of its own; a child that will be waited for gets one.
  options.detach = detach;
  options.ownProcessGroup = !detach;
  return nuv::os::Spawn(argv, options);
}

}  // namespace

bool StartProcess(const std::u16string& commandLine, bool hidden) {
  return SpawnCommandLine(commandLine, hidden, true).Started();
}

int StartProcessToWaitFor(const std::u16string& commandLine, bool hidden) {
  const nuv::os::SpawnResult child = SpawnCommandLine(commandLine, hidden, false);
  return child.Started() ? child.pid : -1;
}

// A -1 from a failed StartProcessToWaitFor comes straight back as -1 without any wait.
int WaitForProcess(int pid) { return pid > 0 ? nuv::os::WaitForExit(pid) : -1; }

int ShellOpen(const std::u16string& file, const std::u16string& parameters,
              const std::u16string& workingFolder) {
  std::string target = WideToUtf8(file);
  if (target.empty()) return kShellFileNotFound;
  nuv::os::SpawnOptions options;
  options.detach = true;
  options.nullStdio = true;
  options.asUser = nuv::os::UserToDropTo();
  options.workingFolder = WideToUtf8(workingFolder);
  std::vector<std::string> argv;
  if (nuv::os::IsExecutableFile(target)) {
    // Whoever could change the program, or the folders it lies in, would run code as the desktop
    // user (root, when that is who runs the desktop).
    if (const std::string why = nuv::os::ProgramDistrust(target); !why.empty()) {
      NUV_LOG(2, "[WARN] program=[%s] refused (%s).", target.c_str(), why.c_str());
      return kShellAccessDenied;
    }
    argv.push_back(target);
    for (std::string& a : SplitParameters(parameters)) argv.push_back(std::move(a));
  } else {
    // A target shaped like a URL skips the existence test because xdg-open resolves it; any other
    // missing target fails before spawning.
    if (!LooksLikeUrl(target) && !nuv::os::PathExists(target)) return kShellFileNotFound;
    argv = {"xdg-open", target};
    options.searchPath = true;
  }
  nuv::os::SpawnResult child = nuv::os::Spawn(argv, options);
  if (child.Started()) return kShellOk;
  // Here ENOENT means xdg-open itself was not found on PATH, so it is reported as no association
  // rather than as a missing file.
  if (argv[0] == "xdg-open" && child.error == ENOENT) return kShellNoAssociation;
  return ShellCodeFor(child.error);
}

bool CreateDesktopShortcut(const std::u16string& fileName, const std::u16string& folder) {
  const std::optional<nuv::os::DesktopPlace> place = nuv::os::DesktopUserDesktop();
  if (!place || fileName.empty()) return false;
  std::string work = WideToUtf8(folder);
  while (work.size() > 1 && work.back() == '/') work.pop_back();
  // Trailing slashes are dropped but a lone "/" is kept: folder u"/opt/app//" gives target
  // "/opt/app/name", u"/" gives "/name", and an empty folder also gives "/name".
  std::string target = (work == "/" ? "" : work) + "/" + WideToUtf8(fileName);
  std::string why;
  if (nuv::os::WriteDesktopEntry(*place, WideToUtf8(fileName), target, work, &why)) return true;
  NUV_LOG(2, "[WARN] desktop shortcut not written: %s.", why.c_str());
  return false;
}

bool DeleteDesktopShortcut(const std::u16string& fileName) {
  const std::optional<nuv::os::DesktopPlace> place = nuv::os::DesktopUserDesktop();
  if (!place || fileName.empty()) return false;
  std::string why;
  if (nuv::os::RemoveDesktopEntry(*place, WideToUtf8(fileName), &why)) return true;
  // A failure that comes without a reason is not logged.
  if (!why.empty()) NUV_LOG(2, "[WARN] desktop shortcut not removed: %s.", why.c_str());
  return false;
}

bool DeleteOwnDesktopShortcut() {
  return DeleteDesktopShortcut(GetModuleFileName());
}

void ActivateExistingWindow(const std::u16string& title) {
  // When no window matches, nothing is changed.
  if (std::optional<uint32_t> handle = nuv::os::FindWindow(kWindowClass, WideToUtf8(title))) {
    nuv::os::ActivateWindow(*handle);
  }
}

}  // namespace platform
