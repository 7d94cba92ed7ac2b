/*
 * Decides which desktop display the process uses when it acts for a desktop user, and rewrites its
 * own environment to match. AdoptDesktopDisplay takes the variables from the command line, else
 * the user's session, else the process environment. It accepts an X display only by its name
 * shape, with the user's cookie copied through checked descriptors, and a Wayland display only as
 * an open connection whose peer runs as the user. What passed is stored in gUserValues under
 * gLock, and DesktopUserDisplayEnvironment hands it to programs started as the user; before any
 * adoption it falls back to the process's own variables.
 */
#include "platform/os/desktop_display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/os/process.h"
#include "platform/os/session_environment.h"
#include "platform/os/unique_fd.h"

namespace nuv::os {

namespace {

constexpr const char* kDisplayVariableNames[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY",
                                                 "XDG_RUNTIME_DIR"};
// An X cookie file holds a few entries of some dozen bytes each.
constexpr off_t kMaxCookieBytes = 64 * 1024;

std::mutex gLock;  // guards gUserValues
// The user's own values of what was adopted, for the programs started as that user.
std::optional<DisplayVariables> gUserValues;

std::string Errno(int error) {
  return std::strerror(error);
}

// [host]:display[.screen]: nothing that could be taken for a path or an option.
bool IsDisplayName(const std::string& name) {
  // The last colon splits host from display: "host:0.1" has host "host" and display "0.1".
  const size_t colon = name.rfind(':');
  if (name.size() > 64 || colon == std::string::npos || colon + 1 == name.size()) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = name[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  bool dot = false;
  for (size_t i = colon + 1; i < name.size(); ++i) {
    // At most one dot is allowed after the colon, and it may not come first or last: ":0.1"
    // passes, while ":.1", ":0." and ":0.1.2" fail.
    if (name[i] == '.' && !dot && i > colon + 1 && i + 1 < name.size()) {
      dot = true;
    } else if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// An empty result means the user owns the file; any text is the reason for the refusal.
std::string OwnerProblem(const struct stat& st, const DesktopUser& user) {
  if (st.st_uid == user.uid) return {};
  return "it belongs to uid " + std::to_string(st.st_uid) + ", not to " + user.name;
}

// The user's cookie file, read through one descriptor: a path of the user's may lead anywhere,
// so what is opened must be the user's own regular file with no second name. It is first opened
// without reading (O_PATH), so nothing else (a FIFO, a device) is ever opened for reading.
std::optional<std::string> ReadUsersCookie(const std::string& path, const DesktopUser& user,
                                           std::string& why, bool& missing) {
  missing = false;
  if (path.empty() || path[0] != '/') {
    why = "not an absolute path";
    return std::nullopt;
  }
  // O_PATH opens without read access. With O_NOFOLLOW, a final symbolic link is opened as itself,
  // and the S_ISLNK test below then refuses it.
  UniqueFd handle(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (handle.get() < 0 || fstat(handle.get(), &st) != 0) {
    // missing lets the caller tell a file that is absent from one refused for another reason.
    missing = errno == ENOENT;
    why = Errno(errno);
    return std::nullopt;
  }
  if (S_ISLNK(st.st_mode)) {
    why = "a symbolic link";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return std::nullopt;
  }
  why = OwnerProblem(st, user);
  if (!why.empty()) return std::nullopt;
  // A link count of exactly one means no other name reaches this inode.
  if (st.st_nlink != 1) {
    why = "it has another name (a hard link)";
    return std::nullopt;
  }
  if (st.st_size > kMaxCookieBytes) {
    why = "too large for a cookie file";
    return std::nullopt;
  }
  // Reopening through /proc/self/fd reads exactly the inode just checked, not whatever the path
  // names by now.
  const std::string reopen = "/proc/self/fd/" + std::to_string(handle.get());
  UniqueFd file(open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    why = Errno(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = Errno(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    // The size is checked again while reading, since the file may have grown after the fstat.
    if (bytes.size() > static_cast<size_t>(kMaxCookieBytes)) {
      why = "too large for a cookie file";
      return std::nullopt;
    }
  }
  return bytes;
}

// A connection to the user's compositor: the socket's folder must be the user's alone, and the
// process that answers must run as the user (checked on the connection itself, so a socket name
// that leads elsewhere is found out).
int ConnectUsersCompositor(const DesktopUser& user, const DisplayVariables& v, std::string& why) {
  std::string folder = v.runtimeDir;
  std::string name = v.waylandDisplay;
  // An absolute WAYLAND_DISPLAY names the socket itself: "/run/user/1000/wayland-0" splits into
  // folder "/run/user/1000" and name "wayland-0". A socket directly under "/" keeps the folder
  // "/".
  if (name[0] == '/') {
    const size_t slash = name.rfind('/');
    folder = slash == 0 ? "/" : name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  // When there is neither a runtime folder nor an absolute socket path, the user's standard
  // runtime folder is assumed.
  if (folder.empty()) folder = "/run/user/" + std::to_string(user.uid);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    why = "not a socket name";
    return -1;
  }
  if (folder[0] != '/') {
    why = "runtime folder [" + folder + "] is not an absolute path";
    return -1;
  }
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (dir.get() < 0 || fstat(dir.get(), &st) != 0) {
    why = "runtime folder [" + folder + "]: " + Errno(errno);
    return -1;
  }
  const std::string owner = OwnerProblem(st, user);
  // Any permission bit for group or others refuses the folder: 0700 passes, 0750 does not.
  if (!owner.empty() || (st.st_mode & 077) != 0) {
    why = "runtime folder [" + folder + "] is not " + user.name + "'s alone (" +
          (owner.empty() ? "open to other accounts" : owner) + ")";
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Connecting through the opened folder's /proc/self/fd entry reaches the socket in the folder
  // that was checked, even if the path has changed since.
  const std::string path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + name;
  // sun_path must hold the path and its terminating NUL, hence >= rather than >.
  if (path.size() >= sizeof address.sun_path) {
    why = "socket name too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socketFd.get() < 0 ||
      connect(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    why = "socket [" + folder + "/" + name + "]: " + Errno(errno);
    return -1;
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  // SO_PEERCRED reports the credentials of the process on the other end, so the uid is checked on
  // this very connection.
  if (getsockopt(socketFd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    why = "socket [" + folder + "/" + name + "]: " + Errno(errno);
    return -1;
  }
  if (peer.uid != user.uid) {
    why = "socket [" + folder + "/" + name + "] is served by uid " + std::to_string(peer.uid) +
          ", not by " + user.name;
    return -1;
  }
  // release hands the open descriptor to the caller, who then owns it; on every failure path
  // UniqueFd closes it.
  return socketFd.release();
}

// Where the variables come from: the command line, else the user's session, else ours.
DisplayVariables ChooseSource(const DesktopUser& user, const DisplayVariables& given,
                              std::string& source) {
  // The given variables win only when NamesDisplay holds for them; otherwise the session is asked
  // next.
  if (given.NamesDisplay()) {
    source = "the command line";
    return given;
  }
  const std::vector<std::string> names(std::begin(kDisplayVariableNames),
                                       std::end(kDisplayVariableNames));
  // The session lookup is keyed by the user's uid and our parent's pid. A session whose variables
  // name no display falls through to the process environment.
  if (auto session = SessionVariables(user.uid, getppid(), names)) {
    DisplayVariables found;
    found.display = (*session)["DISPLAY"];
    found.xauthority = (*session)["XAUTHORITY"];
    found.waylandDisplay = (*session)["WAYLAND_DISPLAY"];
    found.runtimeDir = (*session)["XDG_RUNTIME_DIR"];
    if (found.NamesDisplay()) {
      source = "the desktop session of " + user.name;
      return found;
    }
  }
  // sudo keeps DISPLAY and XAUTHORITY, pkexec does with allow_gui; the runtime folder in our
  // environment is root's, not the user's.
  source = "the environment";
  DisplayVariables own = ProcessDisplayVariables();
  own.runtimeDir.clear();
  return own;
}

void SetOrUnset(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

}  // namespace

DisplayVariables ProcessDisplayVariables() {
  DisplayVariables v;
  v.display = GetEnvOr("DISPLAY");
  v.xauthority = GetEnvOr("XAUTHORITY");
  v.waylandDisplay = GetEnvOr("WAYLAND_DISPLAY");
  v.runtimeDir = GetEnvOr("XDG_RUNTIME_DIR");
  return v;
}

std::vector<std::string> DisplayArguments(const DisplayVariables& v) {
  std::vector<std::string> args;
  const std::pair<const char*, const std::string*> pairs[] = {
      {kDisplayKey, &v.display},
      {kXAuthorityKey, &v.xauthority},
      {kWaylandDisplayKey, &v.waylandDisplay},
      {kRuntimeDirKey, &v.runtimeDir}};
  // Only non-empty values become key=value arguments, and DisplayVariablesFromKeys reads absent
  // keys back as empty strings.
  for (const auto& [key, value] : pairs)
    if (!value->empty()) args.push_back(std::string(key) + "=" + *value);
  return args;
}

DisplayVariables DisplayVariablesFromKeys(const std::map<std::string, std::string>& keys) {
  auto value = [&keys](const char* key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
  DisplayVariables v;
  v.display = value(kDisplayKey);
  v.xauthority = value(kXAuthorityKey);
  v.waylandDisplay = value(kWaylandDisplayKey);
  v.runtimeDir = value(kRuntimeDirKey);
  return v;
}

DisplayAdoption AdoptDesktopDisplay(const DesktopUser& user, const DisplayVariables& given) {
  DisplayAdoption adoption;
  const DisplayVariables named = ChooseSource(user, given, adoption.source);
  DisplayVariables usersOwn;  // what passed, as the user named it

  std::string display;
  std::string cookieCopy;
  if (!named.display.empty()) {
    if (!IsDisplayName(named.display)) {
      adoption.refusals.push_back("DISPLAY [" + named.display + "] is not a display name");
    } else {
      display = named.display;
      usersOwn.display = display;
      adoption.x11 = true;
      // Without XAUTHORITY, the usual cookie in the user's home folder is tried.
      const std::string cookie =
          named.xauthority.empty() ? user.home + "/.Xauthority" : named.xauthority;
      std::string why;
      bool missing = false;
      if (std::optional<std::string> bytes = ReadUsersCookie(cookie, user, why, missing)) {
        // The checked bytes are written to our temporary folder with mode 0600, under one name per
        // uid, so the process never uses the user's path directly.
        const std::string copy = TempFolder() + "xauthority-" + std::to_string(user.uid);
        if (WriteFileWithMode(copy, *bytes, 0600)) {
          cookieCopy = copy;
          // usersOwn keeps the user's original cookie path, which is what programs started as the
          // user receive.
          usersOwn.xauthority = cookie;
        } else {
          adoption.refusals.push_back("X cookie could not be copied to [" + copy + "]");
        }
      } else if (!named.xauthority.empty() || !missing) {
        // (No cookie file at the usual place is no refusal: the display may not ask for one.)
        adoption.refusals.push_back("X cookie [" + cookie + "] refused: " + why);
      }
    }
  }

  int compositor = -1;
  if (!named.waylandDisplay.empty()) {
    std::string why;
    // named is passed whole, because its runtimeDir decides the socket's folder when
    // WAYLAND_DISPLAY is not absolute.
    compositor = ConnectUsersCompositor(user, named, why);
    if (compositor < 0) {
      adoption.refusals.push_back("Wayland display [" + named.waylandDisplay + "] refused: " + why);
    } else {
      adoption.wayland = true;
      usersOwn.waylandDisplay = named.waylandDisplay;
      // This uses the same default as ConnectUsersCompositor, so the user's programs get the
      // folder that was actually checked.
      usersOwn.runtimeDir =
          named.runtimeDir.empty() ? "/run/user/" + std::to_string(user.uid) : named.runtimeDir;
    }
  }

  // Each display variable is set or removed, so none from before adoption lingers. A refused
  // DISPLAY is unset, and X uses the copied cookie.
  SetOrUnset("DISPLAY", display);
  SetOrUnset("XAUTHORITY", cookieCopy);
  // WAYLAND_DISPLAY is removed and WAYLAND_SOCKET carries the connected descriptor's number
  // instead, so a Wayland client uses the checked connection rather than reconnecting by name.
  unsetenv("WAYLAND_DISPLAY");
  SetOrUnset("WAYLAND_SOCKET", compositor >= 0 ? std::to_string(compositor) : std::string());
  // Whatever the toolkit keeps at run time goes to a folder of root's, never into the user's.
  const std::string runtime = TempFolder() + "runtime";
  // EEXIST is accepted only after lstat shows a real folder owned by our effective uid with no
  // group or other bits; otherwise no runtime folder is set.
  if (mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st;
    if (lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) == 0)
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::lock_guard<std::mutex> hold(gLock);
  // This is stored on every adoption, even one with only refusals, so later children receive no
  // variable that failed.
  gUserValues = usersOwn;
  return adoption;
}

// The match is by prefix including '=', so "DISPLAY=" does not match "DISPLAYX=..."; entries take
// the "NAME=value" form.
bool IsDisplayVariable(const char* entry) {
  for (const char* name :
       {"DISPLAY=", "XAUTHORITY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "XDG_RUNTIME_DIR="})
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  return false;
}

std::vector<std::string> DesktopUserDisplayEnvironment() {
  DisplayVariables v;
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (gUserValues) {
      v = *gUserValues;
    } else {
      v = ProcessDisplayVariables();
      v.runtimeDir.clear();  // ours, not necessarily the user's
    }
  }
  std::vector<std::string> env;
  if (!v.display.empty()) env.push_back("DISPLAY=" + v.display);
  if (!v.xauthority.empty()) env.push_back("XAUTHORITY=" + v.xauthority);
  if (!v.waylandDisplay.empty()) env.push_back("WAYLAND_DISPLAY=" + v.waylandDisplay);
  if (!v.runtimeDir.empty()) env.push_back("XDG_RUNTIME_DIR=" + v.runtimeDir);
  return env;
}

}  // namespace nuv::os
