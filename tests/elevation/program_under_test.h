// The program itself, started for a test in a process group of its own with a chosen
// environment, on a display of the test's; its standard error kept in a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "xvfb_display.h"

class ProgramUnderTest {
 public:
  ProgramUnderTest() = default;
  ~ProgramUnderTest() { Stop(); }
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  bool Start(std::vector<std::string> argv, std::vector<std::string> env,
             const std::string& errFile) {
    errFile_ = errFile;
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const bool started = posix_spawnp(&pid_, args[0], &files, &attr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (!started) pid_ = -1;
    return started;
  }

  // The exit code once it ended within the limit (128 + signal when a signal ended it).
  std::optional<int> WaitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      // Polls a child process's exit; not a wait for another thread of this test.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // Ends the whole group (an elevated second start with it) and waits, up to 10 s, until none
  // of it is left (a killed process lets go of its lock only as it ends).
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GroupRuns(pid_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pid_ = -1;
  }

  // Whether a process of the group still runs (ended ones may wait a while to be reaped).
  static bool GroupRuns(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
      const size_t paren = stat.rfind(')');
      if (paren == std::string::npos || paren + 4 >= stat.size()) continue;
      char state = 0;
      int parent = 0, pgrp = 0;
      if (std::sscanf(stat.c_str() + paren + 2, "%c %d %d", &state, &parent, &pgrp) == 3 &&
          pgrp == group && state != 'Z')
        return true;
    }
    return false;
  }

  std::string Err() const { return ReadWholeFile(errFile_); }

 private:
  pid_t pid_ = -1;
  std::string errFile_;
};

// Until the condition holds, looked at every 50 ms up to the limit.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Until a visible window with exactly this title is on the test's display (DISPLAY of this
// process). xdotool stops with an X error when a window it walks goes away meanwhile, so a
// failed search is made again within the limit.
inline bool WindowShown(const std::string& title, std::chrono::seconds limit) {
  return WaitUntil(
      [&] {
        return RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}) == 0;
      },
      limit);
}

// The whole screen as a PNG under build/screenshots/elevation/.
inline std::string ScreenPicture(const std::string& name) {
  const std::string folder = std::string(NUV_BINARY_DIR) + "/screenshots/elevation/";
  std::filesystem::create_directories(folder);
  const std::string path = folder + name + ".png";
  RunTool({"sh", "-c",
           "xwd -root -silent -display \"$DISPLAY\" | xwdtopnm 2>/dev/null | pnmtopng > '" + path +
               "'"});
  return path;
}

// An executable shell script.
inline void WriteScript(const std::string& path, const std::string& body) {
  WriteWholeFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}
