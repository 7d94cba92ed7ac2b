#include "platform/os/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/unique_fd.h"

namespace nuv::os {

namespace {

bool HasControl(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// String-level escaping of a desktop-entry value.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::mutex gHookLock;  // guards gWrittenHook
std::function<void(const std::string&)> gWrittenHook;

void CallWrittenHook(const std::string& path) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> hold(gHookLock);
    hook = gWrittenHook;
  }
  if (hook) hook(path);
}

// The names of the desktop folder below the home; nothing when it is not strictly inside it or
// names "." or "..".
std::optional<std::vector<std::string>> NamesBelowHome(const std::string& home,
                                                       const std::string& folder) {
  if (home.empty() || home == "/" || folder.size() <= home.size() + 1 ||
      folder.compare(0, home.size(), home) != 0 || folder[home.size()] != '/')
    return std::nullopt;
  std::vector<std::string> names;
  size_t start = home.size() + 1;
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string name = folder.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (name == "." || name == "..") return std::nullopt;
    names.push_back(std::move(name));
  }
  if (names.empty()) return std::nullopt;
  return names;
}

// The desktop folder opened as a descriptor, each level below the home opened from the one above
// it without following a link, and each of them the user's own; -1 with the reason otherwise.
// The home itself may be reached through links (as /home often is), but must be the user's or
// root's.
UniqueFd OpenDesktopFolder(const DesktopPlace& place, std::string& why) {
  const std::optional<std::vector<std::string>> names =
      NamesBelowHome(place.user.home, place.folder);
  if (!names) {
    why = "not inside the home " + place.user.home;
    return UniqueFd();
  }
  UniqueFd dir(open(place.user.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (dir.get() < 0 || fstat(dir.get(), &st) != 0) {
    why = place.user.home + ": " + std::strerror(errno);
    return UniqueFd();
  }
  if (st.st_uid != place.user.uid && st.st_uid != 0) {
    why = place.user.home + ": owned by uid " + std::to_string(st.st_uid);
    return UniqueFd();
  }
  std::string path = place.user.home;
  for (const std::string& name : *names) {
    path += "/" + name;
    UniqueFd next(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // O_NOFOLLOW on a link fails with ELOOP, or ENOTDIR with O_DIRECTORY.
      struct stat link {};
      const int error = errno;
      why = path + (fstatat(dir.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(link.st_mode)
                        ? std::string(": a link")
                        : ": " + std::string(std::strerror(error)));
      return UniqueFd();
    }
    if (fstat(next.get(), &st) != 0 || st.st_uid != place.user.uid) {
      why = path + ": owned by uid " + std::to_string(st.st_uid);
      return UniqueFd();
    }
    dir = std::move(next);
  }
  return dir;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string DesktopExecValue(const std::string& target) {
  std::string quoted = "\"";
  for (char c : target) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

std::optional<DesktopPlace> DesktopUserDesktop() {
  std::optional<DesktopUser> user = GetDesktopUser();
  const std::string folder = DesktopUserDesktopFolder();
  if (!user || folder.empty()) return std::nullopt;
  return DesktopPlace{*user, folder};
}

bool WriteDesktopEntry(const DesktopPlace& place, const std::string& name,
                       const std::string& target, const std::string& workingFolder,
                       std::string* why) {
  std::string reason;
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      HasControl(name) || HasControl(target) || HasControl(workingFolder))
    return fail("a line break or control character in the entry");
  UniqueFd dir = OpenDesktopFolder(place, reason);
  if (dir.get() < 0) return fail(place.folder + " refused (" + reason + ")");

  const std::string file = name + ".desktop";
  const std::string path = place.folder + "/" + file;
  // A link under the name is the user's own doing and left alone; any other file goes first,
  // so that the entry is made anew by us alone (never written through someone's hard link).
  struct stat st {};
  if (fstatat(dir.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return fail(path + ": a link");
  if (unlinkat(dir.get(), file.c_str(), 0) != 0 && errno != ENOENT)
    return fail(path + ": " + std::strerror(errno));
  UniqueFd entry(
      openat(dir.get(), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (entry.get() < 0) return fail(path + ": " + std::strerror(errno));

  const std::string content = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) +
                              "\nExec=" + DesktopExecValue(target) +
                              "\nPath=" + EscapeValue(workingFolder) + "\nTerminal=false\n";
  if (!WriteAll(entry.get(), content)) return fail(path + ": " + std::strerror(errno));
  CallWrittenHook(path);
  // Through the descriptor: whatever the name points at by now, only our file is changed.
  if ((fchown(entry.get(), place.user.uid, place.user.gid) != 0 && geteuid() == 0) ||
      fchmod(entry.get(), 0755) != 0)
    return fail(path + ": " + std::strerror(errno));
  if (close(entry.release()) != 0) return fail(path + ": " + std::strerror(errno));
  return true;
}

bool RemoveDesktopEntry(const DesktopPlace& place, const std::string& name, std::string* why) {
  std::string reason;
  if (name.empty() || name.find('/') != std::string::npos || HasControl(name)) {
    if (why) *why = "a control character in the entry";
    return false;
  }
  UniqueFd dir = OpenDesktopFolder(place, reason);
  if (dir.get() < 0) {
    if (why) *why = place.folder + " refused (" + reason + ")";
    return false;
  }
  return unlinkat(dir.get(), (name + ".desktop").c_str(), 0) == 0;
}

void SetDesktopEntryWrittenHook(std::function<void(const std::string& path)> hook) {
  std::lock_guard<std::mutex> hold(gHookLock);
  gWrittenHook = std::move(hook);
}

}  // namespace nuv::os
