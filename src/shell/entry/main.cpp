// The downloader's entry: the unattended run when its keys are given, else the interactive start
// with the skinned main window (through pkexec first when started without root).
#include <cstdio>
#include <string>
#include <vector>

#include "session/nuv_mgr.h"
#include "shell/command_line.h"
#include "shell/elevation.h"
#include "shell/startup.h"
#include "shell/unattended_options.h"
#include "shell/unattended_startup.h"
#include "shell/window_startup.h"

namespace {

// The exit codes here are those of UnattendedExit and of the start-up; the start-up's -1 leaves
// the process as 255.
constexpr const char* kUsage =
    "usage: nuv [OnlyForkInstallDependent=1 HostLang=CODE HostVersion=TEXT HostHwnd=N]\n"
    "       nuv Unattended=1 AgreeLicense=1 [InstallPath=/ABSOLUTE/FOLDER] [Language=CODE|NAME]\n"
    "Runs the downloader as root; started without root, it asks for the rights through pkexec.\n"
    "Exit codes: 0 normal end, 255 an early stop (configuration or language strings unusable,\n"
    "another instance running, no display, not root in fork or unattended mode), 126\n"
    "administrator rights not granted, 64 this text.\n"
    "Unattended: no window and no question; 0 installed, 1 ended otherwise, 2 agreement\n"
    "missing, 3 folder refused, 4 no disk space, 5 download failed, 6 installer failed,\n"
    "7 stopped by SIGINT/SIGTERM (the next run resumes), 8 product running, 64 bad keys.";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A nonzero answer means the arguments were refused; that answer is the exit code.
  if (const int refused = RefuseOtherArguments(args, "nuv", kUsage)) return refused;
  const UnattendedParse unattended = ParseUnattendedOptions(args);
  // kInstalled doubles as "no error": any other value stops before anything starts, with the
  // parser's message.
  if (unattended.error != UnattendedExit::kInstalled) {
    std::fprintf(stderr, "nuv: %s\n", unattended.message.c_str());
    return ExitCode(unattended.error);
  }
  // An unattended run takes its own start-up path and never reaches the interactive hooks below.
  if (unattended.options.enabled)
    return RunUnattendedStartup(args, unattended.options, GetNuvMgr());
  StartupHooks hooks;
  // Only the interactive start gets an elevate hook: without root it asks through pkexec and
  // RunStartup returns that run's code.
  hooks.elevate = RerunWithAdministratorRights;
  hooks.openWindow = OpenMainWindow;
  hooks.runWindow = RunMainWindowLoop;
  return RunStartup(args, GetNuvMgr(), hooks);
}
