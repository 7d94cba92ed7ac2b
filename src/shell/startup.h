// The program's spine: brings the pieces up in a fixed order and stops early, with a fixed log line
// and (interactive mode only) a fixed message box, when one fails.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/log_folder.h"  // ChooseLogFolder

class NuvMgr;
class LanguageTable;

struct StartupHooks {
  // Step 4 without root, in interactive mode only: asks for the rights (the same program again,
  // elevated, see shell/elevation.h) and answers the process exit code, which the start-up then
  // returns. Without one, a start without root stops with the administrator box and -1.
  std::function<int(const std::vector<std::string>&)> elevate;
  // After the language strings are loaded and before the single-instance lock: values of the
  // command line that need the configuration (the unattended keys). False stops the start-up
  // with -1; the hook has said why.
  std::function<bool(NuvMgr&, LanguageTable&)> configure;
  // Steps 12-15: hands the skin to the toolkit and makes, shows and registers the main window;
  // false when the window cannot be made (the start-up then stops with -1).
  std::function<bool(NuvMgr&, LanguageTable&)> openWindow;
  // Runs the message loop once everything before it is up; returns when the main window ends
  // the loop. Without one (no window) the start-up goes straight to the orderly end.
  std::function<void(NuvMgr&, LanguageTable&)> runWindow;
  // The crash handler is installed once per process; a test that runs the start-up inside its own
  // process keeps its sanitizer's fault reports by turning it off.
  bool installCrashHandler = true;
  // Nobody watches the run (unattended): an early stop is told on standard error instead of a
  // box, and a running instance is not brought to the front.
  bool unattended = false;
};

// Runs the whole start-up for the arguments argv[1..] and returns the process exit code: 0 after a
// normal end, -1 for every early stop, or what the elevate hook answered.
int RunStartup(const std::vector<std::string>& args, NuvMgr& mgr, const StartupHooks& hooks = {});
