/*
 * Finds the folders and users the program works with: environment look-ups, the root prefix that
 * moves /opt/ and /var/lib/ under a test folder, the running program's path, and the desktop user
 * with that user's data and desktop folders. GetDesktopUser is the hub. DesktopUserLocalAppData
 * and DesktopUserDesktopFolder both start from it, and they read the process's own XDG variables
 * only when that user is the process user. User records come from the reentrant passwd calls, each
 * with its own buffer.
 */
#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/os/files.h"

namespace nuv::os {

std::optional<std::string> GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string GetEnvOr(std::string_view name, std::string_view fallback) {
  std::optional<std::string> value = GetEnv(name);
  return value ? *value : std::string(fallback);
}

std::string RootPrefix() {
  // All trailing slashes go, so "/srv/root//" gives "/srv/root" and a prefix of "/" gives empty,
  // the real root. Callers then append paths that start with '/'.
  std::string prefix = GetEnvOr(kRootPrefixEnv);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::string ModulePath() {
  std::vector<char> buffer(4096);
  // readlink does not terminate its result. A length that fills the whole 4096-byte buffer may
  // have been cut short, so it counts as unreadable and gives empty.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string SharedDocumentsFolder() {
  return RootPrefix() + "/var/lib/";
}

std::string ProgramFilesFolder() {
  return RootPrefix() + "/opt/";
}

namespace {

std::optional<DesktopUser> FromPasswd(const passwd* pw) {
  if (!pw) return std::nullopt;
  DesktopUser user;
  user.name = pw->pw_name ? pw->pw_name : "";
  user.uid = pw->pw_uid;
  user.gid = pw->pw_gid;
  user.home = pw->pw_dir ? pw->pw_dir : "";
  return user;
}

std::optional<DesktopUser> LookUpByName(const std::string& name) {
  // getpwnam_r writes the record's strings into this buffer. A record too large for it, or any
  // lookup error, gives nothing; a missing user leaves result null, which FromPasswd turns into
  // nothing.
  std::vector<char> buffer(16384);
  passwd pw;
  passwd* result = nullptr;
  if (getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &result) != 0)
    return std::nullopt;
  return FromPasswd(result);
}

std::optional<DesktopUser> LookUpByUid(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd pw;
  passwd* result = nullptr;
  if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result) != 0) return std::nullopt;
  return FromPasswd(result);
}

// The desktop user is the process user when there is no (other) sudo caller; only then do the
// process's own XDG variables describe that user.
bool IsProcessUser(const DesktopUser& user) {
  return user.uid == geteuid();
}

std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// pkexec's PKEXEC_UID: the uid of the user who asked, in decimal.
std::optional<uid_t> PkexecUid() {
  const std::string text = GetEnvOr("PKEXEC_UID");
  // At most ten digits, so the value fits in 64 bits before the range check. "12345678901" is
  // refused for its length, and "12a" for its letter.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // (uid_t)-1 and beyond are refused: with a 32-bit uid_t, "4294967295" is rejected, while "1000"
  // gives 1000.
  if (value >= static_cast<uid_t>(-1)) return std::nullopt;
  return static_cast<uid_t>(value);
}

}  // namespace

std::optional<DesktopUser> GetDesktopUser() {
  // Only a process that pkexec made root carries it: pkexec sets it from the caller's real uid.
  if (std::optional<uid_t> uid = PkexecUid(); uid && geteuid() == 0) return LookUpByUid(*uid);
  // A set SUDO_USER decides alone. When that name is unknown the result is nothing, with no
  // fall-back to the process user.
  std::string sudoUser = GetEnvOr("SUDO_USER");
  if (!sudoUser.empty()) return LookUpByName(sudoUser);
  std::optional<DesktopUser> user = LookUpByUid(geteuid());
  // $HOME wins for the process user, as every desktop program does.
  std::string home = GetEnvOr("HOME");
  if (!home.empty()) {
    // A process user missing from the passwd database still gets a record when $HOME is set, with
    // an empty name and the effective ids.
    if (!user) user = DesktopUser{"", geteuid(), getegid(), ""};
    user->home = TrimSlashes(home);
  }
  return user;
}

std::string DesktopUserLocalAppData() {
  std::optional<DesktopUser> user = GetDesktopUser();
  if (!user || user->home.empty()) return {};
  if (IsProcessUser(*user)) {
    std::string xdg = GetEnvOr("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return TrimSlashes(xdg);
  }
  return user->home + "/.local/share";
}

namespace {

// XDG_DESKTOP_DIR="$HOME/Desktop" (quoted, $HOME-relative or absolute) from user-dirs.dirs.
std::string DesktopFromUserDirs(const std::string& file, const std::string& home) {
  std::optional<std::string> text = ReadFile(file);
  if (!text) return {};
  size_t pos = 0;
  std::string found;
  // Lines are taken one at a time, with leading blanks skipped and '#' lines ignored. With home
  // "/home/ann", the line XDG_DESKTOP_DIR="$HOME/Bureau" gives "/home/ann/Bureau".
  while (pos < text->size()) {
    size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    const std::string key = "XDG_DESKTOP_DIR=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // only absolute or $HOME-relative paths are valid
    }
    found = value;  // the last assignment wins, as in a shell
  }
  return found.empty() ? found : TrimSlashes(found);
}

}  // namespace

std::string DesktopUserDesktopFolder() {
  std::optional<DesktopUser> user = GetDesktopUser();
  if (!user || user->home.empty()) return {};
  std::string configHome = user->home + "/.config";
  if (IsProcessUser(*user)) {
    std::string xdg = GetEnvOr("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') configHome = TrimSlashes(xdg);
  }
  // The user-dirs.dirs of the chosen config folder is read; with no usable entry the result is
  // <home>/Desktop.
  std::string desktop = DesktopFromUserDirs(configHome + "/user-dirs.dirs", user->home);
  return desktop.empty() ? user->home + "/Desktop" : desktop;
}

}  // namespace nuv::os
