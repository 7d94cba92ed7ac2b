// The program started without root asks for the rights through pkexec (a recording stand-in on
// PATH), carrying its user's display; a refusal ends with 126 and a box that says what to run
// instead. The elevated start, as pkexec makes it (a clean environment, PKEXEC_UID), opens its
// window on that user's X11 or Wayland display; through sudo the Wayland variables come from the
// user's session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program_under_test.h"
#include "support/other_user.h"
#include "support/temp_dir.h"
#include "xvfb_display.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// A folder tree for one run: the test's root folder is open for reading so that the other
// account reaches what it is given, and "user/" belongs to that account.
class ElevationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another account";
    chmod(dir_.Path().c_str(), 0755);
    for (const char* sub : {"bin", "user/tmp", "user/home", "user/record", "root/tmp", "root/lock",
                            "root/prefix/opt", "root/prefix/var/lib"})
      std::filesystem::create_directories(dir_.File(sub));
    for (const char* sub : {"user", "user/tmp", "user/home", "user/record"})
      other_user::Give(dir_.File(sub));
  }

  // What every start of the program gets besides its display: its folders, the loopback
  // endpoints, GTK without a session bus or settings daemon.
  std::vector<std::string> BaseEnvironment(const std::string& who) const {
    return {"TMPDIR=" + dir_.File(who + "/tmp"),
            "HOME=" + dir_.File(who == "user" ? "user/home" : "root"),
            "NUV_LOCK_DIR=" + dir_.File("root/lock"),
            "NUV_REGISTRY_DIR=" + dir_.File("root/registry"),
            "NUV_ROOT_PREFIX=" + dir_.File("root/prefix"),
            std::string("NUV_RESOURCE_DIR=") + NUV_SOURCE_DIR + "/tests/fixtures/loopback",
            "GSETTINGS_BACKEND=memory",
            "NO_AT_BRIDGE=1",
            "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  }

  // The log of root's starts.
  std::string RootLog() const {
    return ReadWholeFile(dir_.File("root/tmp/nuv-0/Veltrin/NUV/vtNUV.log"));
  }

  // A pkexec that writes down its arguments and then does what pkexec does when the rights are
  // granted: runs them as root with a clean environment and PKEXEC_UID, without the display
  // (no allow_gui here), so only what the arguments carry reaches the elevated start.
  void GrantingPkexec() {
    std::string env;
    for (const std::string& e : BaseEnvironment("root")) env += " '" + e + "'";
    WriteScript(dir_.File("bin/pkexec"), "printf '%s\\n' \"$@\" > '" + dir_.File("root/argv") +
                                             "'\n" + "exec env -i PATH=" + dir_.File("bin") +
                                             ":/usr/bin:/bin PKEXEC_UID=" +
                                             std::to_string(other_user::kUid) + env + " \"$@\"\n");
  }

  // The user's start, played by root with the program told it has no rights.
  bool StartAsTheUser(ProgramUnderTest& program, const std::vector<std::string>& display) {
    std::vector<std::string> env = BaseEnvironment("root");
    env.push_back("PATH=" + dir_.File("bin") + ":/usr/bin:/bin");
    env.push_back("NUV_FAKE_NON_ADMIN=1");
    env.insert(env.end(), display.begin(), display.end());
    return program.Start({NUV_PATH}, env, dir_.File("err"));
  }

  TempDir dir_;
};

TEST_F(ElevationRunTest, ANonRootStartAsksPkexecWithItsDisplayAndARefusalEndsWith126) {
  XvfbDisplay display(800, 600);
  if (display.Name().empty()) GTEST_SKIP() << display.Error();
  setenv("DISPLAY", display.Name().c_str(), 1);
  // pkexec's answers: 126 the prompt dismissed, 127 no agent; and no pkexec at all.
  struct Case {
    const char* name;
    const char* pkexec;  // the stand-in's exit, or null: none on PATH
    const char* says;
  } cases[] = {
      {"refused", "126", "the administrator password was not given"},
      {"no-agent", "127", "the system could not ask for the administrator password"},
      {"no-pkexec", nullptr, "this system has no pkexec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = dir_.File("user/record/argv");
    std::filesystem::remove(record);
    std::filesystem::remove(dir_.File("bin/pkexec"));
    if (c.pkexec)
      WriteScript(dir_.File("bin/pkexec"),
                  "printf '%s\\n' \"$0\" \"$@\" > '" + record + "'\nexit " + c.pkexec + "\n");
    std::vector<std::string> env = BaseEnvironment("user");
    env.push_back("PATH=" + dir_.File("bin"));
    env.push_back("DISPLAY=" + display.Name());
    ProgramUnderTest program;
    ASSERT_TRUE(program.Start({"setpriv", "--reuid=" + std::to_string(other_user::kUid),
                               "--regid=" + std::to_string(other_user::kGid), "--clear-groups",
                               "--", NUV_PATH, "HostLang=de"},
                              env, dir_.File("err")));
    // The box, seen as the user sees it, then closed with its OK button (the full width of the
    // box's bottom row).
    ASSERT_TRUE(WindowShown("Error", std::chrono::seconds(30))) << program.Err();
    ScreenPicture(std::string("not-elevated-") + c.name);
    EXPECT_EQ(RunTool({"sh", "-c",
                       "eval \"$(xdotool search --onlyvisible --name '^Error$' getwindowgeometry "
                       "--shell | grep -E '^(X|Y|WIDTH|HEIGHT)=')\" && xdotool mousemove "
                       "$((X + WIDTH / 2)) $((Y + HEIGHT - 12)) click 1"}),
              0);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), 126) << program.Err();
    const std::string err = program.Err();
    EXPECT_TRUE(Contains(err, std::string("nuv: administrator rights were not granted: ") + c.says))
        << err;
    EXPECT_TRUE(Contains(err, std::string("run it as root instead: sudo ") + NUV_PATH)) << err;
    if (c.pkexec) {
      // pkexec was given the program by its full path, the arguments, and the user's display.
      const std::vector<std::string> argv = Lines(ReadWholeFile(record));
      ASSERT_GE(argv.size(), 4u) << ReadWholeFile(record);
      EXPECT_EQ(argv[0], dir_.File("bin/pkexec"));
      EXPECT_EQ(argv[1], NUV_PATH);
      EXPECT_EQ(argv[2], "HostLang=de");
      EXPECT_EQ(argv[3], "DesktopDisplay=" + display.Name());
    }
  }
}

TEST_F(ElevationRunTest, WithoutADisplayNothingIsAskedAndTheProgramSaysWhatToDo) {
  GrantingPkexec();
  for (bool root : {false, true}) {
    SCOPED_TRACE(root ? "root" : "not root");
    ProgramUnderTest program;
    std::vector<std::string> env = BaseEnvironment("root");
    env.push_back("PATH=" + dir_.File("bin") + ":/usr/bin:/bin");
    if (!root) env.push_back("NUV_FAKE_NON_ADMIN=1");
    ASSERT_TRUE(program.Start({NUV_PATH}, env, dir_.File("err")));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 255) << program.Err();
    EXPECT_TRUE(Contains(program.Err(), "nuv: no display found:")) << program.Err();
    EXPECT_TRUE(Contains(program.Err(), "Unattended=1 AgreeLicense=1")) << program.Err();
    EXPECT_FALSE(std::filesystem::exists(dir_.File("root/argv")));  // pkexec never asked
  }
}

TEST_F(ElevationRunTest, TheElevatedStartOpensItsWindowOnTheUsersX11Display) {
  XvfbDisplay display(800, 600);
  if (display.Name().empty()) GTEST_SKIP() << display.Error();
  setenv("DISPLAY", display.Name().c_str(), 1);
  GrantingPkexec();
  const std::string cookie = dir_.File("user/home/.Xauthority");
  WriteWholeFile(cookie, "the user's cookie");
  other_user::Give(cookie);

  ProgramUnderTest program;
  ASSERT_TRUE(StartAsTheUser(program, {"DISPLAY=" + display.Name(), "XAUTHORITY=" + cookie}));
  ASSERT_TRUE(WindowShown("Capturo", std::chrono::seconds(60))) << program.Err() << RootLog();
  ScreenPicture("elevated-x11");
  // A page the window opens goes to the browser as the user, with the display as the user named
  // it (the user's own cookie file, not root's copy).
  const std::string opened = dir_.File("user/record/opened");
  WriteScript(dir_.File("bin/xdg-open"),
              "echo \"$(id -u) $DISPLAY $XAUTHORITY ${WAYLAND_SOCKET:-}\" > '" + opened + "'\n");
  EXPECT_EQ(RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Capturo$", "mousemove",
                     "--window", "%1", "414", "342", "click", "1"}),
            0);
  EXPECT_TRUE(WaitUntil([&] { return !ReadWholeFile(opened).empty(); }, std::chrono::seconds(20)))
      << RootLog();
  EXPECT_EQ(ReadWholeFile(opened),
            std::to_string(other_user::kUid) + " " + display.Name() + " " + cookie + " \n");
  const std::vector<std::string> argv = Lines(ReadWholeFile(dir_.File("root/argv")));
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[0], NUV_PATH);
  EXPECT_EQ(argv[1], "DesktopDisplay=" + display.Name());
  EXPECT_EQ(argv[2], "DesktopXAuthority=" + cookie);
  const std::string log = RootLog();
  EXPECT_TRUE(Contains(log, "[INFO] display of [nobody] from the command line: x11=[" +
                                display.Name() + "] wayland=[none]."))
      << log;
  EXPECT_FALSE(Contains(log, "[WARN] display of")) << log;
  EXPECT_TRUE(Contains(log, "[INFO] web views, module [")) << log;
  EXPECT_EQ(ReadWholeFile(dir_.File("root/tmp/nuv-0/xauthority-65534")), "the user's cookie");
  program.Stop();
}

TEST_F(ElevationRunTest, TheElevatedStartOpensItsWindowOnTheUsersWaylandDisplay) {
  if (RunTool({"sh", "-c", "command -v weston >/dev/null"}) != 0)
    GTEST_SKIP() << "weston is not installed";
  GrantingPkexec();
  // The user's compositor, headless, in the user's runtime folder.
  const std::string runtime = dir_.File("user/run");
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  other_user::Give(runtime);
  ProgramUnderTest weston;
  ASSERT_TRUE(weston.Start(
      {"setpriv", "--reuid=" + std::to_string(other_user::kUid),
       "--regid=" + std::to_string(other_user::kGid), "--clear-groups", "--", "weston",
       "--backend=headless-backend.so", "--socket=wayland-nuvtest", "--no-config", "--idle-time=0"},
      {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + dir_.File("user/home")}, dir_.File("weston.err")));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(runtime + "/wayland-nuvtest"); },
                        std::chrono::seconds(30)))
      << ReadWholeFile(dir_.File("weston.err"));

  ProgramUnderTest program;
  ASSERT_TRUE(
      StartAsTheUser(program, {"WAYLAND_DISPLAY=wayland-nuvtest", "XDG_RUNTIME_DIR=" + runtime}));
  // No X display anywhere: a GTK window means the Wayland connection reached the toolkit.
  EXPECT_TRUE(WaitUntil([&] { return Contains(RootLog(), "[INFO] MessageLoop"); },
                        std::chrono::seconds(60)))
      << program.Err() << RootLog();
  const std::string log = RootLog();
  EXPECT_TRUE(Contains(log,
                       "[INFO] display of [nobody] from the command line: x11=[none] "
                       "wayland=[connected]."))
      << log;
  EXPECT_TRUE(Contains(log, "[INFO] window host=[gtk]")) << log;
  const std::vector<std::string> argv = Lines(ReadWholeFile(dir_.File("root/argv")));
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[1], "DesktopWaylandDisplay=wayland-nuvtest");
  EXPECT_EQ(argv[2], "DesktopRuntimeDir=" + runtime);
  program.Stop();

  // The same through sudo, which keeps neither variable: the program, root with SUDO_USER, finds
  // them in the user's session, here its parent: a process whose real uid is the user's (python,
  // as a shell would give up root).
  std::vector<std::string> command = {"setpriv",
                                      "--ruid=" + std::to_string(other_user::kUid),
                                      "--",
                                      "/usr/bin/python3",
                                      "-c",
                                      "import subprocess, sys\n"
                                      "sys.exit(subprocess.call(sys.argv[1:]))",
                                      "setpriv",
                                      "--ruid=0",
                                      "--",
                                      "env",
                                      "-i",
                                      "PATH=/usr/bin:/bin",
                                      "SUDO_USER=nobody"};
  for (const std::string& e : BaseEnvironment("root")) command.push_back(e);
  command.push_back(NUV_PATH);
  ProgramUnderTest sudo;
  ASSERT_TRUE(sudo.Start(
      command,
      {"PATH=/usr/bin:/bin", "WAYLAND_DISPLAY=wayland-nuvtest", "XDG_RUNTIME_DIR=" + runtime},
      dir_.File("sudo.err")));
  const std::string fromSession =
      "[INFO] display of [nobody] from the desktop session of nobody: "
      "x11=[none] wayland=[connected].";
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string now = RootLog();
        return Contains(now, fromSession) &&
               now.find("[INFO] MessageLoop", now.find(fromSession)) != std::string::npos;
      },
      std::chrono::seconds(60)))
      << sudo.Err() << RootLog();
  sudo.Stop();
  weston.Stop();
}

}  // namespace
