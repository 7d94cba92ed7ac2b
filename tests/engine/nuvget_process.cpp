/*
 * Starts the nuvget tool as a child process with a controlled environment, and waits for its exit
 * code under a deadline. SpawnNuvget returns the child's pid, or -1 if the spawn fails. WaitExit
 * takes that pid and reaps the child, so each spawned child needs exactly one WaitExit call to
 * avoid being left as a zombie.
 */
#include "nuvget_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace enginetest {

const std::string kNuvget = std::string(NUV_BINARY_DIR) + "/tools/nuvget/nuvget";

pid_t SpawnNuvget(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  // Inherited values of the two variables set below are dropped, so the child sees exactly one
  // entry for each of them.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("NUV_ENGINE_FAST=", 0) != 0 && v.rfind("NUV_RESOURCE_DIR=", 0) != 0)
      env.push_back(v);
  }
  env.push_back("NUV_ENGINE_FAST=1");
  // Every remote party of the child is a closed loopback port.
  env.push_back(std::string("NUV_RESOURCE_DIR=") + NUV_SOURCE_DIR + "/tests/fixtures/loopback");
  // Caller entries go last, after the fixed ones.
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  // posix_spawn does no PATH search and takes argv[0] as the program path, so args must start with
  // a full path such as kNuvget; the strings stay alive until the spawn because args and env
  // outlive argv and envp.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stderr (descriptor 2) is sent to /dev/null, keeping its output out of the test
  // log.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting errno, and pid may be left unset on
  // failure, so it is reset to -1 here.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitExit(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG makes this a poll; a normal exit gives its status code, and death by a signal gives
    // -1.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      // Past the deadline the child is killed and then reaped with a blocking wait, so no zombie
      // remains and the caller still gets -1.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    // Polls a child process's exit; not a wait for another thread of this test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace enginetest
