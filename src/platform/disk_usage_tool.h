// The desktop's disk usage tool, offered when a drive is too full: what the disk clean-up program
// is on the system the installer was first made for.
#pragma once

#include <string>

namespace platform {

// The tool's full path: baobab, else filelight, else xdg-open (the file manager on the drive),
// each found only in the system's own program folders (FindSystemProgram); empty when the
// system has none of them.
std::string FindDiskUsageTool();

// Opens the tool on the drive that holds folder, as the desktop user (never root for another
// user's desktop), in the root folder, and waits for it to end. Its exit code, or -1 when there
// is no tool or it could not be started.
int OpenDiskUsageTool(const std::u16string& folder);

}  // namespace platform
