// Naming the processes that hold the package file, with real processes holding it open.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/package_file.h"
#include "engine_temp_dir.h"
#include "log/simple_log.h"
#include "platform/os/file_holders.h"
#include "support/patience.h"

// Passed to posix_spawn so the child shell gets the test's environment.
extern char** environ;

namespace {

// A shell that opens the file on descriptor 3 and then sleeps.
pid_t HoldOpen(const std::string& path) {
  // "$0" is the path given after the script. The second exec replaces the shell with sleep while
  // keeping descriptor 3 open, so the holder appears under the name "sleep".
  const char* argv[] = {"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 60", path.c_str(), nullptr};
  pid_t pid = -1;
  // A spawn failure returns -1, which the ASSERT_GT below catches.
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  return pid;
}

}  // namespace

TEST(FileLockersTest, EveryOtherHolderIsLoggedOnce) {
  enginetest::TempDir dir;
  const std::string path = dir.File("pkg.bin.~P2S");
  enginetest::WriteAll(path, "data");
  const pid_t a = HoldOpen(path), b = HoldOpen(path);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // The children need time to open the file and exec. Polling until both are seen avoids logging
  // before they hold it. After the deadline the test goes on and the checks below fail.
  const auto deadline = std::chrono::steady_clock::now() + Patience(std::chrono::seconds(10));
  const auto sleepers = [&] {
    int n = 0;
    // The bool comparison adds 1 for each holder named sleep.
    for (const auto& h : nuv::os::FileHolders(path)) n += h.name == "sleep";
    return n;
  };
  while (sleepers() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  simpleLog log(dir.File("engine.log"));
  log.Init();
  SetSimpleLog(&log);
  ns_NUK::LogFileLockers(path);
  SetSimpleLog(nullptr);
  // Kill and reap both children so neither outlives the test holding the temporary folder's file.
  kill(a, SIGKILL);
  kill(b, SIGKILL);
  waitpid(a, nullptr, 0);
  waitpid(b, nullptr, 0);

  const std::string text = enginetest::ReadAll(log.CurrentFile());
  for (pid_t pid : {a, b}) {
    const std::string line =
        "[WARN] process=[" + std::to_string(pid) + "][sleep] locked the file=[" + path + "] ";
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
  // Counts every logged holder line. Exactly two means no holder was logged twice and none beyond
  // the two children.
  size_t lines = 0;
  for (size_t p = text.find("locked the file="); p != std::string::npos;
       p = text.find("locked the file=", p + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
}
