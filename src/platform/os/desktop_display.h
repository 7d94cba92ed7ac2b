// The desktop user's display for a program that runs as root on that user's behalf (started
// through pkexec or sudo): which X11 or Wayland display the user's start named, checked against
// that user before root touches any of it, and handed to the toolkit so that root never follows
// a path the user controls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/os/folders.h"

namespace nuv::os {

struct DisplayVariables {
  std::string display;         // DISPLAY (X11)
  std::string xauthority;      // XAUTHORITY: the X11 cookie file
  std::string waylandDisplay;  // WAYLAND_DISPLAY: a socket name in runtimeDir, or a full path
  std::string runtimeDir;      // XDG_RUNTIME_DIR, where the Wayland socket lives
  bool NamesDisplay() const { return !display.empty() || !waylandDisplay.empty(); }
};

// The command-line keys that carry the display through pkexec, which starts the program with a
// clean environment (without DISPLAY, XAUTHORITY and the Wayland variables unless the policy
// lets the first two through).
inline constexpr const char* kDisplayKey = "DesktopDisplay";
inline constexpr const char* kXAuthorityKey = "DesktopXAuthority";
inline constexpr const char* kWaylandDisplayKey = "DesktopWaylandDisplay";
inline constexpr const char* kRuntimeDirKey = "DesktopRuntimeDir";

// This process's own variables.
DisplayVariables ProcessDisplayVariables();
// "DesktopDisplay=:0", ... for the variables that are set.
std::vector<std::string> DisplayArguments(const DisplayVariables& variables);
// The values of those keys in a key -> value table of the command line.
DisplayVariables DisplayVariablesFromKeys(const std::map<std::string, std::string>& keys);

struct DisplayAdoption {
  bool x11 = false;      // DISPLAY set, with the user's cookie copied for root when there is one
  bool wayland = false;  // a connection to the user's compositor is waiting for the toolkit
  std::string source;    // where the variables came from, for the log
  std::vector<std::string> refusals;  // what was not used and why, for the log
};

// Running as root for `user` (another account): takes the display named by `given` (the
// command line), else by the user's session (the nearest parent process of that user), else by
// this process's environment (what sudo, or pkexec's allow_gui, kept). Every piece is checked
// against the user: the cookie must be the user's own regular file (it is read through one
// descriptor and copied into root's private temporary folder), the Wayland socket must lie in a
// runtime folder that is the user's alone and be served by a process of the user's (it is
// connected here and handed over as WAYLAND_SOCKET), and XDG_RUNTIME_DIR becomes a private folder
// of root's. DISPLAY, XAUTHORITY, WAYLAND_DISPLAY, WAYLAND_SOCKET and XDG_RUNTIME_DIR of this
// process are set from the outcome.
DisplayAdoption AdoptDesktopDisplay(const DesktopUser& user, const DisplayVariables& given);

// The display variables ("NAME=value") for a program started as the desktop user: the user's own
// values after an adoption, else this process's. Never WAYLAND_SOCKET.
std::vector<std::string> DesktopUserDisplayEnvironment();
// The names DesktopUserDisplayEnvironment() speaks for.
bool IsDisplayVariable(const char* entry);

}  // namespace nuv::os
