// What a process running as root may rely on in folders other users can reach: folders nobody else
// can change, and files it made itself. Paths are UTF-8; a relative one is taken from the working
// folder.
#pragma once

#include <sys/types.h>

#include <string>

namespace nuv::os {

// Empty when the folder can hold this process's files: a real folder (not a link), owned by the
// process user or root, not writable by group or others, and every folder above it owned by the
// process user or root and either not writable by group or others or sticky (as /tmp), so that
// nobody else can move it away. A link above the folder counts only when it is root's (or ours),
// and then the way it leads to is held to the same rule. Otherwise why not, for a log line ("…: a
// link", "…: owned by uid 1000", "…: mode 0777", "…: missing").
std::string FolderDistrust(const std::string& folder);
inline bool IsTrustedFolder(const std::string& folder) {
  return FolderDistrust(folder).empty();
}

// The same rule for a folder that may not exist yet: the levels that exist must pass; the missing
// ones are left to MakeTrustedFolderChain, which makes them ours.
std::string FolderToMakeDistrust(const std::string& folder);

// Creates the missing folders along the way with the mode (under the umask), each only after
// every level above it passed the rule, and true when the whole folder is then trusted. A name
// someone else made meanwhile is judged, never used blindly. On false, errno is EPERM for a
// folder not to be trusted (else the creation's error) and why says which level failed.
bool MakeTrustedFolderChain(const std::string& folder, mode_t mode, std::string* why = nullptr);

// Creates the folder with the mode when it is missing (its parent must exist); true when it is
// then trusted. An existing folder keeps its mode.
bool MakeTrustedFolder(const std::string& folder, mode_t mode);

// Empty when the program may be started: a regular file (not a link) owned by root or the
// process user, writable by nobody else, in a folder that passes FolderDistrust. Otherwise why
// not, as FolderDistrust says it.
std::string ProgramDistrust(const std::string& program);

// A file this process may resume, upload or run: a regular file (not a link, FIFO or device),
// owned by the process user, with no other name (hard link) that someone else could reach it by.
bool IsOwnRegularFd(int fd);
bool IsOwnRegularFile(const std::string& path);

}  // namespace nuv::os
