// Resume for real: the command-line front is killed with SIGKILL halfway through a throttled
// download; the next run continues from the record in the temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "engine/file_digest.h"
#include "engine/resume_record.h"
#include "engine_fixture.h"
#include "engine_ranges.h"
#include "nuvget_process.h"

using namespace enginetest;

TEST(KillResumeTest, KilledDownloadResumesFromItsRecord) {
  if (!std::filesystem::exists(kNuvget)) GTEST_SKIP() << "nuvget not built";
  TempDir dir;
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const int64_t total = 256LL * 1024 * 1024;
  const auto info = server.Packages().AddGenerated("/k/pkg.bin", total);
  server.Packages().SetFaults("/k/pkg.bin", *testbed::ParseFaults("throttle:1000000"));
  const std::vector<std::string> args = {
      kNuvget, server.Url("/k/pkg.bin"), dir.Path(), "--md5", info.md5, "--id", "7"};
  const std::string temp = dir.File("pkg.bin.~P2S");

  const pid_t first = SpawnNuvget(args);
  ASSERT_GT(first, 0);
  std::map<int64_t, int64_t> ranges;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool half = false;
  while (!half && std::chrono::steady_clock::now() < deadline) {
    half = ns_NUK::LoadResumeRecord(temp, total, ranges) &&
           ns_NUK::CachedBytes(total, ranges) >= total * 2 / 5;
    if (!half) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(first, SIGKILL);
  int status = 0;
  waitpid(first, &status, 0);
  ASSERT_TRUE(half) << "no record covering 40% appeared";
  ASSERT_TRUE(ns_NUK::LoadResumeRecord(temp, total, ranges));

  server.Packages().ClearFaults();
  server.Log().Clear();
  const pid_t second = SpawnNuvget(args);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(180)), 0);
  EXPECT_GT(CachedFromLog(dir.File("nuvget.log")), 0);
  EXPECT_LT(RequestedBytes(server.Requests(), "/k/pkg.bin"), total);
  EXPECT_EQ(ns_NUK::FileMd5(dir.File("pkg.bin")), Upper(info.md5));
  EXPECT_FALSE(std::filesystem::exists(temp));
}
