// The unattended run: the main window's own logic on the off-screen host with nobody at it. A
// driver thread plays the user (ticks the agreement box, presses Install, closes the after or
// failed page), every question gets its documented answer, the progress is printed, and SIGINT
// or SIGTERM end the run the way the tray exit does.
#pragma once

#include <string>

#include "shell/unattended_exit.h"

class NuvMgr;
class LanguageTable;

struct UnattendedResult {
  UnattendedExit code = UnattendedExit::kEndedOtherwise;
  std::string message;  // why, for standard error; empty after an installation
};

// Runs the window's loop on this thread (the window is open on the off-screen host) until the
// window ends it. `language`: the display name the run must keep (empty: whatever the window
// chose); the server's own list may still take it away, which ends the run unstarted.
UnattendedResult RunUnattendedWindow(NuvMgr& mgr, LanguageTable& strings,
                                     const std::u16string& language);
