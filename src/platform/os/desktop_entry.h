// XDG desktop entries in place of desktop shortcuts (.lnk files), written into the desktop user's
// own folder by a process running as root: only through descriptors, never by path.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/os/folders.h"

namespace nuv::os {

// The Exec= value that starts target with no arguments: quoted and escaped by the desktop-entry
// rules, so spaces, quotes, '$', '`', '\' and '%' in the path survive.
std::string DesktopExecValue(const std::string& target);

// Where the desktop user's entries go: the user and the desktop folder (DesktopUserDesktopFolder).
struct DesktopPlace {
  DesktopUser user;
  std::string folder;
};
// Nothing when the desktop user or the folder is unknown.
std::optional<DesktopPlace> DesktopUserDesktop();

// Writes <folder>/<name>.desktop (an application entry named name, Exec= target, Path=
// workingFolder), executable and owned by the user. The folder must lie inside the user's home,
// with no link on the way below the home and every folder there the user's own; the file is made
// anew (a link under its name is refused) and given to the user through its descriptor. False,
// with why when given, when a text holds a line break or control character (it would add keys),
// the folder is refused or the file can't be written.
bool WriteDesktopEntry(const DesktopPlace& place, const std::string& name,
                       const std::string& target, const std::string& workingFolder,
                       std::string* why = nullptr);

// Removes <folder>/<name>.desktop from a folder that passes the same rule; true when it was
// removed. A link under the name is removed itself, never what it points at.
bool RemoveDesktopEntry(const DesktopPlace& place, const std::string& name,
                        std::string* why = nullptr);

// Test seam: called with the entry's path once its bytes are written and before it is given to
// the user, the moment a swap of the name would have hurt a writer that works by path.
void SetDesktopEntryWrittenHook(std::function<void(const std::string& path)> hook);

}  // namespace nuv::os
