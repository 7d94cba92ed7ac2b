// Finding a running program by its executable path, with a real process started from a copy of
// sleep under a name no other process has.
#include "platform/os/process_scan.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/process.h"
#include "platform/os/random.h"
#include "support/temp_dir.h"

namespace {

std::string UniqueName() {
  uint32_t n = 0;
  nuv::os::FillRandom(&n, sizeof n);
  return "ScanProbe" + std::to_string(n) + ".bin";
}

TEST(OsProcessScan, FindsAnotherProgramByAPartOfItsPathExactlyAsWritten) {
  TempDir dir;
  const std::string name = UniqueName();
  const std::string copy = dir.File(name);
  std::filesystem::copy_file("/bin/sleep", copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  const nuv::os::SpawnResult child = nuv::os::Spawn({copy, "60"});
  ASSERT_GT(child.pid, 0);
  const std::string real = std::filesystem::canonical(copy).string();

  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  struct Case {
    std::string text;
    bool found;
  } cases[] = {
      {name, true},
      {real, true},
      {"/" + name.substr(0, name.size() - 2), true},  // a part, from the folder's slash
      {upper, false},                                 // case-sensitive
      {name + ".old", false},
      {"", false},  // names nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto hit = nuv::os::FindProcessByExecutable(c.text);
    ASSERT_EQ(hit.has_value(), c.found);
    if (!hit) continue;
    EXPECT_EQ(hit->pid, child.pid);
    EXPECT_EQ(hit->executablePath, real);
  }
  EXPECT_EQ(nuv::os::ProcessExecutablePath(child.pid), real);

  // Once it ended (and was reaped) it is found no more.
  kill(child.pid, SIGKILL);
  nuv::os::WaitForExit(child.pid);
  EXPECT_FALSE(nuv::os::FindProcessByExecutable(name).has_value());
  EXPECT_EQ(nuv::os::ProcessExecutablePath(child.pid), "");
}

TEST(OsProcessScan, NeverAnswersThisProcess) {
  const std::string own = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto hit = nuv::os::FindProcessByExecutable(own);
  // Another run of this test program may be found; this one never is.
  if (hit) EXPECT_NE(hit->pid, getpid());
  const std::vector<int> ids = nuv::os::RunningProcessIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), static_cast<int>(getpid())));
}

}  // namespace
