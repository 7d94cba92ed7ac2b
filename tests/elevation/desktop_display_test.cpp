// Root taking the desktop user's display: what the user's start names is checked against that
// user (the "nobody" account here) before root reads or connects to any of it.
#include "platform/os/desktop_display.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

using nuv::os::DesktopUser;
using nuv::os::DisplayAdoption;
using nuv::os::DisplayVariables;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each line is followed by a newline, so a search for "NAME=value\n" matches only a whole entry
// and not the start of a longer value. An empty vector gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// A listening Unix socket at `path` made by a child process running as `uid`: the compositor of
// that user. Ended with the object.
class ListenerAs {
 public:
  // The parent waits on a pipe for one byte. The child writes it only after bind and listen
  // succeed, so reading exactly one byte means the socket is accepting. If pipe fails, pid_ stays
  // -1 and listening_ stays false.
  ListenerAs(uid_t uid, gid_t gid, const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The groups and gid are dropped while still root, because after setuid the process could no
      // longer change them. The socket file is then created by that uid.
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // A path longer than sun_path is cut short here rather than written past the buffer.
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          listen(fd, 4) != 0)
        _exit(2);
      (void)!write(ready[1], "r", 1);
      // The child only waits here; the destructor's SIGKILL is what ends it.
      for (;;) pause();
    }
    // The parent must close its own write end. If the child exits before writing, read then
    // returns 0 instead of blocking forever.
    close(ready[1]);
    char byte = 0;
    // When fork fails, pid_ is -1 and the read is skipped.
    listening_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  // The child is killed and then reaped, so no zombie outlives the object.
  ~ListenerAs() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

// Each test adopts in a fresh private temporary folder and puts the process's display variables
// back afterwards.
class DesktopDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves saved_ empty, so TearDown restores nothing.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another account";
    // The private folder is opened for traversal so the other account can reach the home and
    // runtime folders made beneath it.
    chmod(dir_.Path().c_str(), 0755);
    // Unset variables are kept as nullopt, so TearDown unsets them instead of setting them to an
    // empty value.
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::filesystem::create_directories(dir_.File("tmp"));
    // The first test expects root's XDG_RUNTIME_DIR to land under this folder.
    setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
    std::filesystem::create_directories(dir_.File("home"));
    other_user::Give(dir_.File("home"));
    user_.name = "nobody";
    user_.uid = other_user::kUid;
    user_.gid = other_user::kGid;
    user_.home = dir_.File("home");
  }
  // Adopt writes the process environment, so without this restore one test's adoption would leak
  // into the next.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  // A file of the user's, in the user's home.
  std::string UsersFile(const std::string& name, const std::string& bytes) {
    const std::string path = user_.home + "/" + name;
    WriteWholeFile(path, bytes);
    other_user::Give(path);
    return path;
  }

  // A runtime folder of the user's (mode 0700 unless told otherwise).
  std::string RuntimeFolder(const std::string& name, mode_t mode = 0700, bool users = true) {
    const std::string path = dir_.File(name);
    std::filesystem::create_directories(path);
    chmod(path.c_str(), mode);
    if (users) other_user::Give(path);
    return path;
  }

  // Besides returning its verdict, the adoption sets this process's display variables, which the
  // tests then read with getenv.
  DisplayAdoption Adopt(const DisplayVariables& given) {
    return nuv::os::AdoptDesktopDisplay(user_, given);
  }

  TempDir dir_;
  DesktopUser user_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DesktopDisplayTest, TheUsersCookieIsCopiedForRootAndTheUsersOwnPathGoesToItsPrograms) {
  const std::string cookie = UsersFile("cookie", "MIT-MAGIC-COOKIE-1 bytes of the user");
  DisplayVariables given;
  given.display = ":42";
  given.xauthority = cookie;
  const DisplayAdoption adoption = Adopt(given);
  EXPECT_TRUE(adoption.x11);
  EXPECT_TRUE(adoption.refusals.empty()) << Joined(adoption.refusals);
  EXPECT_EQ(adoption.source, "the command line");
  EXPECT_STREQ(std::getenv("DISPLAY"), ":42");
  const char* copy = std::getenv("XAUTHORITY");
  ASSERT_NE(copy, nullptr);
  // Root gets its own copy, owned by uid 0 with mode 0600, while the user's programs get the
  // original path.
  EXPECT_NE(std::string(copy), cookie);
  EXPECT_EQ(ReadWholeFile(copy), "MIT-MAGIC-COOKIE-1 bytes of the user");
  struct stat st;
  ASSERT_EQ(lstat(copy, &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The toolkit keeps its run-time files in a folder of root's, not in the user's.
  EXPECT_TRUE(Contains(std::getenv("XDG_RUNTIME_DIR"), dir_.File("tmp")));

  const std::string children = Joined(nuv::os::DesktopUserDisplayEnvironment());
  EXPECT_TRUE(Contains(children, "DISPLAY=:42\n")) << children;
  EXPECT_TRUE(Contains(children, "XAUTHORITY=" + cookie + "\n")) << children;
  EXPECT_FALSE(Contains(children, "WAYLAND_SOCKET")) << children;
}

// What the user's start may name that root must not read or use.
TEST_F(DesktopDisplayTest, CookiesAndDisplaysNotTheUsersAreRefused) {
  // This file is written by root and never handed to the user. No case may let its bytes reach
  // XAUTHORITY.
  const std::string rootsSecret = dir_.File("roots-secret");
  WriteWholeFile(rootsSecret, "root's own cookie");
  struct Case {
    const char* name;
    std::function<DisplayVariables()> arrange;
    const char* refusal;
  };
  // Each case builds one kind of input and names a phrase that must appear among the refusals.
  const Case cases[] = {
      {"a link to root's file",
       [&] {
         const std::string link = user_.home + "/link";
         other_user::PlantLink(link, rootsSecret);
         other_user::Give(link);
         return DisplayVariables{":1", link, "", ""};
       },
       "a symbolic link"},
      {"root's file",
       [&] {
         return DisplayVariables{":1", rootsSecret, "", ""};
       },
       "belongs to uid 0"},
      {"a FIFO of the user's",
       [&] {
         const std::string fifo = user_.home + "/fifo";
         other_user::PlantFifo(fifo, "");
         other_user::Give(fifo);
         return DisplayVariables{":1", fifo, "", ""};
       },
       "not a regular file"},
      {"a second name",
       [&] {
         const std::string first = UsersFile("first", "cookie");
         // The cookie gets a second name, so it has more than one link.
         other_user::PlantHardLink(user_.home + "/second", first);
         return DisplayVariables{":1", first, "", ""};
       },
       "another name"},
      {"a relative path",
       [&] {
         return DisplayVariables{":1", "cookie", "", ""};
       },
       "not an absolute path"},
      {"a display that is a path",
       [&] {
         // A slash makes this a path rather than a display name.
         return DisplayVariables{"/tmp/x:0", "", "", ""};
       },
       "not a display name"},
  };
  // All cases run in one process without TearDown in between. XAUTHORITY may be left over from an
  // earlier case or unset, but it must never hold root's secret.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplayAdoption adoption = Adopt(c.arrange());
    EXPECT_TRUE(Contains(Joined(adoption.refusals), c.refusal)) << Joined(adoption.refusals);
    const char* copy = std::getenv("XAUTHORITY");
    EXPECT_TRUE(copy == nullptr || ReadWholeFile(copy) != "root's own cookie");
  }
}

TEST_F(DesktopDisplayTest, AWaylandSocketIsTakenOnlyFromTheUsersProcessInTheUsersFolder) {
  // The user's compositor: its connection is handed to the toolkit, the user's names to the
  // user's programs.
  const std::string runtime = RuntimeFolder("run-user");
  // The compositor runs as the user and listens in the user's 0700 folder.
  ListenerAs compositor(other_user::kUid, other_user::kGid, runtime + "/wayland-7");
  ASSERT_TRUE(compositor.Listening());
  DisplayAdoption adoption = Adopt(DisplayVariables{"", "", "wayland-7", runtime});
  EXPECT_TRUE(adoption.wayland) << Joined(adoption.refusals);
  const char* socketFd = std::getenv("WAYLAND_SOCKET");
  ASSERT_NE(socketFd, nullptr);
  struct stat st;
  // WAYLAND_SOCKET holds a descriptor number; fstat shows it is an open socket in this process.
  EXPECT_EQ(fstat(std::atoi(socketFd), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Root's toolkit is left with only the handed connection, while the user's own names go to the
  // user's programs.
  EXPECT_EQ(std::getenv("WAYLAND_DISPLAY"), nullptr);
  EXPECT_NE(std::string(std::getenv("XDG_RUNTIME_DIR")), runtime);
  const std::string children = Joined(nuv::os::DesktopUserDisplayEnvironment());
  EXPECT_TRUE(Contains(children, "WAYLAND_DISPLAY=wayland-7\n")) << children;
  EXPECT_TRUE(Contains(children, "XDG_RUNTIME_DIR=" + runtime + "\n")) << children;
  // The descriptor handed over in WAYLAND_SOCKET is closed here, before the refusal cases begin.
  close(std::atoi(socketFd));

  // A socket served by root (someone else's, reached through the user's names), a folder open
  // to others, a folder of root's.
  const std::string rootsRuntime = RuntimeFolder("run-root", 0700, false);
  ListenerAs rootsServer(0, 0, rootsRuntime + "/wayland-0");
  ASSERT_TRUE(rootsServer.Listening());
  const std::string lured = RuntimeFolder("run-lure");
  // The link sits in the user's folder but leads to a socket served by root.
  other_user::PlantLink(lured + "/wayland-0", rootsRuntime + "/wayland-0");
  // A folder with mode 0777, open to other accounts.
  const std::string open = RuntimeFolder("run-open", 0777);
  struct Case {
    DisplayVariables given;
    const char* refusal;
  } cases[] = {
      {{"", "", "wayland-0", lured}, "served by uid 0"},
      {{"", "", "wayland-0", open}, "open to other accounts"},
      {{"", "", "wayland-0", rootsRuntime}, "belongs to uid 0"},
      {{"", "", "../run-root/wayland-0", lured}, "not a socket name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    // The adoption that earlier succeeded set WAYLAND_SOCKET; a refused adoption must leave it
    // unset.
    adoption = Adopt(c.given);
    EXPECT_FALSE(adoption.wayland);
    EXPECT_TRUE(Contains(Joined(adoption.refusals), c.refusal)) << Joined(adoption.refusals);
    EXPECT_EQ(std::getenv("WAYLAND_SOCKET"), nullptr);
  }
}

}  // namespace
