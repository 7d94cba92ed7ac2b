/*
 * Drives the launch helpers with small /bin/sh scripts from WriteScript that write what they
 * received (arguments, exit status, working folder, ids, open descriptors) into files the test
 * reads back. Strings reach the helpers as UTF-16 through W. Detached launches are observed by
 * polling for an output file with WaitUntil, and those scripts write a .tmp name and then mv it,
 * so a half-written answer is never read. LogCapture checks the log lines, and ScopedEnv members
 * pin SUDO_USER, HOME, PATH and XDG_CONFIG_HOME so each helper sees a known environment.
 */
#include "platform/process_launch.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "http/log_capture.h"
#include "platform/folder_utils.h"
#include "platform/os/cmdline_split.h"
#include "platform/os_test_env.h"
#include "platform/process_test_util.h"
#include "support/temp_dir.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

// Every call below passes UTF-8 literals through this, because the helpers take std::u16string.
std::u16string W(const std::string& s) {
  return Utf8ToWide(s);
}

// The script exits with its first argument, so each code travels out as a parameter and back as
// the exit status; 255 is the top of the 8-bit status range.
TEST(RunExeTest, ReturnsTheProgramsExitCode) {
  TempDir dir;
  std::string script = WriteScript(dir, "exit.sh", "exit \"$1\"");
  for (int code : {0, 3, 5, 255}) {
    EXPECT_EQ(platform::RunExe(W(script), W(std::to_string(code)), false), code) << code;
  }
}

TEST(RunExeTest, ArgumentsArriveIntactWithoutAShell) {
  TempDir dir;
  std::string out = dir.File("args.txt");
  std::string script =
      WriteScript(dir, "args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out);
  // Shell metacharacters and a command substitution that would create "pwned" if any shell read
  // the line; the trailing backslash and the empty string check that quoting keeps them as their
  // own argv entries.
  const std::vector<std::string> args = {
      "plain",
      "with space",
      "quote\"inside",
      "a;b|c&d",
      "$(touch " + dir.File("pwned") + ")",
      "back\\slash\\",
      "",
  };
  std::u16string params;
  // Each argument is quoted and joined with spaces, so RunExe must split the line back into
  // exactly these seven entries; the final space adds none.
  for (const std::string& a : args) params += nuv::os::QuoteArgument(W(a)) + u" ";
  ASSERT_EQ(platform::RunExe(W(script), params, false), 0);
  std::string expected;
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(ReadWholeFile(out), expected);
  EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(RunExeTest, SwitchesOfAnInstallerCommandLine) {
  TempDir dir;
  std::string out = dir.File("args.txt");
  std::string script =
      WriteScript(dir, "args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out);
  // Quotes around a value are removed but its spaces are kept, so /LOG="/tmp/a b/NUV-1.log" is one
  // argument, while /installpath: and the quoted folder after it stay two because a space
  // separates them.
  ASSERT_EQ(platform::RunExe(W(script),
                             u"/VERYSILENT /NOPAGE /LANG=en /LOG=\"/tmp/a b/NUV-1.log\" "
                             u"/installpath: \"/opt/V C/\" /DIR=\"/opt/V C/\" /NUVWIN=1A2B",
                             false),
            0);
  EXPECT_EQ(ReadWholeFile(out),
            "/VERYSILENT\n/NOPAGE\n/LANG=en\n/LOG=/tmp/a b/NUV-1.log\n/installpath:\n/opt/V C/\n"
            "/DIR=/opt/V C/\n/NUVWIN=1A2B\n");
}

TEST(RunExeTest, FileIsHeldOpenWhileTheProgramRuns) {
  TempDir dir;
  // $PPID is the process that started the script, here the test itself; exit 7 means one of its
  // descriptors points at the script, so RunExe holds the file open while the program runs.
  std::string script = WriteScript(
      dir, "held.sh",
      "for f in /proc/$PPID/fd/*; do [ \"$(readlink \"$f\")\" = \"$0\" ] && exit 7; done; exit 0");
  EXPECT_EQ(platform::RunExe(W(script), u"", false), 7);
}

// Missing file gives ENOENT, a file without execute permission gives EACCES, and a bare name with
// the third argument true gives ENOENT; each logs exactly one error line and no "ret=" line.
TEST(RunExeTest, LaunchFailuresAreMinusOneWithOneErrorLine) {
  TempDir dir;
  std::string plain = dir.File("not-executable");
  WriteWholeFile(plain, "data");
  struct Case {
    std::string path;
    bool skip;
    int err;
  } cases[] = {
      {dir.File("missing.exe"), false, ENOENT},
      {plain, false, EACCES},
      {"no-such-program-anywhere", true, ENOENT},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(platform::RunExe(W(c.path), u"", c.skip), -1) << c.path;
    EXPECT_EQ(log.Count("[ERROR] RunExe failed! err=[" + std::to_string(c.err) + "]"), 1)
        << log.Text();
    EXPECT_EQ(log.Count("RunExe ret="), 0);
  }
}

TEST(RunExeTest, LogsTheRun) {
  TempDir dir;
  std::string script = WriteScript(dir, "exit.sh", "exit 3");
  LogCapture log;
  EXPECT_EQ(platform::RunExe(W(script), u"/A /B", false), 3);
  std::string text = log.Text();
  // The INFO record has this exact layout, with hide=[0] from the false third argument.
  EXPECT_NE(
      text.find("[INFO] RunExe: \n path=[" + script + "] \n param=[/A /B] \n hide=[0], block=[1]."),
      std::string::npos)
      << text;
  EXPECT_EQ(log.Count("[INFO] RunExe ret=[3]."), 1);
}

TEST(RunHiddenTest, SuccessIsExitCodeZeroWithStdioOnDevNull) {
  TempDir dir;
  // Inside $(...) readlink's own stdout is the capture pipe, so fds 1 and 2 are read from the
  // script shell's /proc/$$, while fd 0 is inherited and /proc/self serves.
  std::string devnull = WriteScript(
      dir, "null.sh",
      "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/1)\" = "
      "/dev/null ] && [ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]");
  std::string fail = WriteScript(dir, "fail.sh", "exit 1");
  EXPECT_TRUE(platform::RunHidden(W(devnull)));
  EXPECT_FALSE(platform::RunHidden(W(fail)));
  EXPECT_FALSE(platform::RunHidden(W(dir.File("missing"))));
  EXPECT_FALSE(platform::RunHidden(u""));
  EXPECT_TRUE(platform::RunHidden(u"true"));  // looked up on PATH
}

// The line is the script path, a space and 'x' padding up to 259 characters; the padding is one
// argument the script ignores. With a 40-character path the line starts at 41 and gets 218 x's;
// one more character makes 260, which is refused.
TEST(RunHiddenTest, CommandLineOf260CharactersIsRefused) {
  TempDir dir;
  std::string script = WriteScript(dir, "ok.sh", "exit 0");
  std::u16string line = W(script) + u" ";
  std::u16string padded = line + std::u16string(259 - line.size(), u'x');
  EXPECT_TRUE(platform::RunHidden(padded));
  EXPECT_FALSE(platform::RunHidden(padded + u"x"));
}

TEST(RunHiddenTest, HangingCommandAndItsChildrenAreKilledAtTheLimit) {
  TempDir dir;
  std::string pids = dir.File("pids");
  // The shell backgrounds sleep 60, records its own pid and the sleep's, then waits on it.
  std::string script = WriteScript(dir, "hang.sh", "sleep 60 & echo $$ $! > " + pids + "\nwait");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::RunHidden(W(script), 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  pid_t shell = 0, child = 0;
  ASSERT_EQ(std::sscanf(ReadWholeFile(pids).c_str(), "%d %d", &shell, &child), 2);
  // The shell must be gone at once; its child may linger briefly as a zombie for init, which
  // ProcessGone counts as gone, hence the wait.
  EXPECT_TRUE(ProcessGone(shell));
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(child); }));
}

TEST(StartProcessTest, StartsDetachedWithTheSplitCommandLine) {
  TempDir dir;
  std::string out = dir.File("out");
  // Printing each argument followed by '|' shows the exact split: the quoted path is the program
  // and only the three key=value words arrive as arguments.
  std::string script = WriteScript(
      dir, "fork.sh", "printf '%s|' \"$@\" > " + out + ".tmp; mv " + out + ".tmp " + out);
  EXPECT_TRUE(platform::StartProcess(
      u"\"" + W(script) + u"\" OnlyForkInstallDependent=1 HostLang=zh-CN HostHwnd=6699", true));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(ReadWholeFile(out), "OnlyForkInstallDependent=1|HostLang=zh-CN|HostHwnd=6699|");
  EXPECT_FALSE(platform::StartProcess(W(dir.File("missing")), true));
}

class ShellOpenTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // SUDO_USER is unset for every test, so only the root test's own setting names a desktop user.
  ScopedEnv sudo_{"SUDO_USER", std::nullopt};
};

TEST_F(ShellOpenTest, UrlsAndDocumentsGoToXdgOpen) {
  std::string out = dir_.File("opened");
  std::string bin = dir_.File("bin");
  std::filesystem::create_directory(bin);
  TempDir scripts;
  // This fake xdg-open, found first on PATH, records the first argument it gets.
  WriteWholeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + out + ".tmp; mv " + out +
                                        ".tmp " + out + "\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  {
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    // '&', '"' and ';' must reach xdg-open unchanged as one argument.
    const std::string url = "https://example.test/a?b=1&c=\"2\";x";
    EXPECT_EQ(platform::ShellOpen(W(url), u"", u""), platform::kShellOk);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
    EXPECT_EQ(ReadWholeFile(out), url);
  }
  {
    // A PATH naming a folder that was never created leaves no xdg-open to find, reported as
    // kShellNoAssociation.
    ScopedEnv path("PATH", dir_.File("empty"));
    EXPECT_EQ(platform::ShellOpen(u"https://example.test/", u"", u""),
              platform::kShellNoAssociation);
  }
  // Run with PATH restored: a local file that is absent fails before any opener is looked for.
  EXPECT_EQ(platform::ShellOpen(W(dir_.File("missing.txt")), u"", u""),
            platform::kShellFileNotFound);
}

TEST_F(ShellOpenTest, ExecutableStartsWithParametersInItsWorkingFolder) {
  std::string out = dir_.File("ran");
  std::string script = WriteScript(
      dir_, "prog.sh",
      "printf '%s|%s|%s' \"$(pwd)\" \"$1\" \"$2\" > " + out + ".tmp; mv " + out + ".tmp " + out);
  std::string work = dir_.File("work dir");
  std::filesystem::create_directory(work);
  EXPECT_EQ(platform::ShellOpen(W(script), u"-startmodel:floatmode \"a b\"", W(work)),
            platform::kShellOk);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
  // dir_.Path() ends in '/', so this is the working folder with its space; the quoted parameter "a
  // b" arrives as one argument.
  EXPECT_EQ(ReadWholeFile(out), dir_.Path() + "work dir|-startmodel:floatmode|a b");
}

TEST_F(ShellOpenTest, RunsAsTheDesktopUserNeverAsRoot) {
  passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
  // nobody reads the script in root's folder and writes its answer into a folder open to all.
  chmod(dir_.Path().c_str(), 0755);
  TempDir answers;
  chmod(answers.Path().c_str(), 0777);
  std::string out = answers.File("who");
  std::string script = WriteScript(
      dir_, "who.sh",
      "printf '%s %s %s|%s|%s|%s' \"$(id -u)\" \"$(id -g)\" \"$(id -G)\" \"$HOME\" \"$USER\" "
      "\"${SUDO_USER:-none}\" > " +
          out + ".tmp; mv " + out + ".tmp " + out);
  ScopedEnv sudo("SUDO_USER", "nobody");
  EXPECT_EQ(platform::ShellOpen(W(script), u"", u""), platform::kShellOk);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
  std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
  std::string who = ReadWholeFile(out);
  EXPECT_EQ(who.substr(0, who.find(' ')), uid) << who;
  // HOME and USER come from nobody's passwd entry, and SUDO_USER is absent in the started
  // program's environment.
  EXPECT_NE(who.find("|" + std::string(nobody->pw_dir) + "|nobody|none"), std::string::npos) << who;
  // No supplementary group of root survives the drop.
  EXPECT_EQ(who.find(" 0 "), std::string::npos) << who;
  EXPECT_EQ(who.find(" 0|"), std::string::npos) << who;
}

class DesktopShortcutTest : public ::testing::Test {
 protected:
  // HOME points at home_, so the entries go to home_/Desktop; home_ is declared before the
  // ScopedEnv members and desktop_, so its path exists when they are initialized.
  void SetUp() override { std::filesystem::create_directory(desktop_); }
  std::string Entry(const std::string& name) { return desktop_ + "/" + name + ".desktop"; }

  TempDir home_;
  ScopedEnv sudo_{"SUDO_USER", std::nullopt};
  ScopedEnv homeEnv_{"HOME", home_.Path()};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  std::string desktop_ = home_.File("Desktop");
};

TEST_F(DesktopShortcutTest, CreatesAndRemovesAnEntry) {
  // Exec is the quoted folder plus name, Path is the folder without its trailing slash, and the
  // entry carries an execute bit; a second delete finds nothing and returns false.
  ASSERT_TRUE(platform::CreateDesktopShortcut(u"Setup.exe", u"/srv/Dl/"));
  std::string text = ReadWholeFile(Entry("Setup.exe"));
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/srv/Dl/Setup.exe\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPath=/srv/Dl\n"), std::string::npos) << text;
  struct stat st;
  ASSERT_EQ(stat(Entry("Setup.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_TRUE(platform::DeleteDesktopShortcut(u"Setup.exe"));
  EXPECT_FALSE(std::filesystem::exists(Entry("Setup.exe")));
  EXPECT_FALSE(platform::DeleteDesktopShortcut(u"Setup.exe"));
}

TEST_F(DesktopShortcutTest, ExecValueSurvivesSpecialCharacters) {
  ASSERT_TRUE(platform::CreateDesktopShortcut(u"a\"b$c%d.run", u"/srv/x y\\z"));
  // The file holds Exec="/srv/x y\\\\z/a\\"b\\$c%%d.run": the one backslash became two for the
  // argument and four for the value, '"' and '$' got one backslash each, doubled by the value
  // step.
  std::string text = ReadWholeFile(Entry("a\"b$c%d.run"));
  // Quoted, '"' '$' '\' escaped for the argument, '%' doubled, then '\' doubled for the value.
  EXPECT_NE(text.find("\nExec=\"/srv/x y\\\\\\\\z/a\\\\\"b\\\\$c%%d.run\"\n"), std::string::npos)
      << text;
}

TEST_F(DesktopShortcutTest, RefusesLineBreaksAndSymbolicLinks) {
  // A line break in the name or the folder would add lines to the entry, so both are refused.
  EXPECT_FALSE(platform::CreateDesktopShortcut(u"x\nExec=evil", u"/srv"));
  EXPECT_FALSE(platform::CreateDesktopShortcut(u"ok", u"/srv\n[Desktop Entry]"));
  std::string victim = home_.File("victim");
  WriteWholeFile(victim, "keep");
  // A link already under the entry's name is refused, and the file it points to keeps its content.
  std::filesystem::create_symlink(victim, Entry("link"));
  EXPECT_FALSE(platform::CreateDesktopShortcut(u"link", u"/srv"));
  EXPECT_EQ(ReadWholeFile(victim), "keep");
}

// The desktop user's user-dirs.dirs names a folder of root's as its desktop: no entry is written
// there, and one of the same name that is there is not removed.
TEST_F(DesktopShortcutTest, ADesktopFolderOutsideTheHomeGetsNoEntry) {
  TempDir roots;
  WriteWholeFile(roots.File("Setup.exe.desktop"), "root's");
  std::filesystem::create_directories(home_.File(".config"));
  WriteWholeFile(home_.File(".config/user-dirs.dirs"),
                 "XDG_DESKTOP_DIR=\"" + roots.Path() + "\"\n");
  LogCapture log;
  EXPECT_FALSE(platform::CreateDesktopShortcut(u"Other", u"/srv/Dl"));
  EXPECT_FALSE(platform::DeleteDesktopShortcut(u"Setup.exe"));
  EXPECT_EQ(ReadWholeFile(roots.File("Setup.exe.desktop")), "root's");
  EXPECT_FALSE(std::filesystem::exists(roots.File("Other.desktop")));
  // TempDir paths end in '/', so the logged folder is the path without its last character.
  EXPECT_NE(log.Text().find("[WARN] desktop shortcut not written: " +
                            roots.Path().substr(0, roots.Path().size() - 1) +
                            " refused (not inside the home"),
            std::string::npos)
      << log.Text();
}

TEST_F(DesktopShortcutTest, OwnShortcutIsNamedAfterTheRunningProgram) {
  // The entry is named after the running program's own file name, and DeleteOwnDesktopShortcut
  // removes that one; a second call has nothing left and returns false.
  std::u16string own = platform::GetModuleFileName();
  ASSERT_TRUE(platform::CreateDesktopShortcut(own, u"/srv/Dl"));
  EXPECT_TRUE(std::filesystem::exists(Entry(WideToUtf8(own))));
  EXPECT_TRUE(platform::DeleteOwnDesktopShortcut());
  EXPECT_FALSE(std::filesystem::exists(Entry(WideToUtf8(own))));
  EXPECT_FALSE(platform::DeleteOwnDesktopShortcut());
}

}  // namespace
