// The desktop session's variables are read only from a process the desktop user started.
#include "platform/os/session_environment.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kDesktopUid = 4242;
constexpr uid_t kOtherUid = 4343;

// A sleeping process of `uid` with exactly `environment`; killed and reaped by the destructor.
class SessionProcess {
 public:
  SessionProcess(uid_t uid, std::vector<std::string> environment) {
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> env;
      for (std::string& entry : environment) env.push_back(entry.data());
      env.push_back(nullptr);
      char sleepName[] = "sleep";
      char seconds[] = "60";
      char* argv[] = {sleepName, seconds, nullptr};
      if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
          setresuid(uid, uid, uid) == 0)
        execve("/bin/sleep", argv, env.data());
      _exit(127);
    }
  }
  ~SessionProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The child's exec is done once its environment is the one it was given.
bool WaitForExec(pid_t pid, uid_t uid) {
  for (int i = 0; i < 200; ++i) {
    if (nuv::os::SessionVariables(uid, pid, {"MARK"}).value_or(std::map<std::string, std::string>{})
            .count("MARK"))
      return true;
    usleep(10000);
  }
  return false;
}

TEST(SessionEnvironment, OnlyTheDesktopUsersProcessIsReadAndOnlyTheNamedVariables) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start processes of other users";
  const std::vector<std::string> names = {"http_proxy", "no_proxy", "MARK"};
  SessionProcess desktop(kDesktopUid, {"http_proxy=http://proxy.desktop.test:3128",
                                       "no_proxy=.corp.test", "SECRET=x", "MARK=1"});
  SessionProcess other(kOtherUid, {"http_proxy=http://evil.test:1", "MARK=1"});
  ASSERT_TRUE(WaitForExec(desktop.Pid(), kDesktopUid));
  ASSERT_TRUE(WaitForExec(other.Pid(), kOtherUid));

  auto found = nuv::os::SessionVariables(kDesktopUid, desktop.Pid(), names);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::map<std::string, std::string>{
                        {"http_proxy", "http://proxy.desktop.test:3128"},
                        {"no_proxy", ".corp.test"},
                        {"MARK", "1"}}));

  // Starting from another user's process the walk passes it by and finds no desktop process
  // among its parents (this test, then its own parents).
  EXPECT_FALSE(nuv::os::SessionVariables(kDesktopUid, other.Pid(), names));
  EXPECT_FALSE(nuv::os::SessionVariables(kDesktopUid, getpid(), names));
}

}  // namespace
