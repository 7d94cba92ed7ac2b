// Resume for real: the command-line front is killed with SIGKILL in the middle of a throttled
// download; the next run continues from the record in the temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engine/file_digest.h"
#include "engine/resume_record.h"
#include "engine_fixture.h"
#include "engine_ranges.h"
#include "nuvget_process.h"
#include "small_disk.h"
#include "support/patience.h"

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

namespace {

constexpr char kKillPath[] = "/kk/pkg.bin";

// Starts nuvget for the package, runs `onCreated` once its temporary file exists at full size,
// kills it (SIGKILL) as soon as its resume record keeps `keep` bytes, and returns the ranges of
// the record the kill left. Empty when no such record appeared.
std::map<int64_t, int64_t> KillOnceKept(const std::vector<std::string>& args,
                                        const std::string& temp, int64_t total, int64_t keep,
                                        const std::function<void()>& onCreated) {
  const pid_t pid = SpawnNuvget(args);
  if (pid <= 0) return {};
  std::map<int64_t, int64_t> ranges;
  bool created = false, kept = false;
  const auto deadline = std::chrono::steady_clock::now() + Patience(std::chrono::seconds(60));
  while (!kept && std::chrono::steady_clock::now() < deadline) {
    if (!created && std::filesystem::exists(temp) &&
        static_cast<int64_t>(std::filesystem::file_size(temp)) >= total) {
      created = true;
      onCreated();
    }
    kept = created && ns_NUK::LoadResumeRecord(temp, total, ranges) &&
           ns_NUK::CachedBytes(total, ranges) >= keep;
    if (!kept) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!kept || !ns_NUK::LoadResumeRecord(temp, total, ranges)) return {};
  return ranges;
}

// The second start of a killed download: it must ask the server for exactly the bytes the
// record left missing, and end with the right package.
void ResumeAsksOnlyForTheMissing(testbed::Server& server, const std::vector<std::string>& args,
                                 const std::string& folder, const testbed::PackageInfo& info,
                                 int64_t missing) {
  server.Packages().ClearFaults();
  server.Log().Clear();
  const pid_t second = SpawnNuvget(args);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, Patience(std::chrono::seconds(120))), 0);
  EXPECT_EQ(RequestedBytes(server.Requests(), kKillPath), missing);
  EXPECT_EQ(ns_NUK::FileMd5(folder + "/pkg.bin"), Upper(info.md5));
  EXPECT_FALSE(std::filesystem::exists(folder + "/pkg.bin.~P2S"));
}

}  // namespace

// The record follows what reaches the disk within about a second, long before a whole range or
// a write-behind buffer is done: a kill costs only that second.
TEST(KillResumeTest, KillKeepsWhatWasWrittenAndTheNextStartAsksForTheRest) {
  if (!std::filesystem::exists(kNuvget)) GTEST_SKIP() << "nuvget not built";
  TempDir dir;
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const int64_t total = 24LL * 1024 * 1024;
  const auto info = server.Packages().AddGenerated(kKillPath, total);
  server.Packages().SetFaults(kKillPath, *testbed::ParseFaults("throttle:200000"));
  const std::vector<std::string> args = {kNuvget, server.Url(kKillPath), dir.Path(), "--md5",
                                         info.md5, "--id", "8"};
  const int64_t keep = 3 * 1024 * 1024;  // an eighth of each range, well inside its buffer
  const auto ranges = KillOnceKept(args, dir.File("pkg.bin.~P2S"), total, keep, [] {});
  ASSERT_FALSE(ranges.empty()) << "no record keeping " << keep << " bytes appeared";
  ResumeAsksOnlyForTheMissing(server, args, dir.Path(), info,
                              total - ns_NUK::CachedBytes(total, ranges));
}

// The disk fills up right after the package's file was made, then the download is killed: the
// record's room was reserved with the file, so what was written is kept all the same.
TEST(KillResumeTest, KillAfterTheDiskFilledUpKeepsWhatWasWritten) {
  if (!std::filesystem::exists(kNuvget)) GTEST_SKIP() << "nuvget not built";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir dir;
  SmallDisk disk(dir.File("small"), "6m");
  if (disk.Path().empty()) GTEST_SKIP() << "no tmpfs mount";
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const int64_t total = 4 * 1024 * 1024 - 40;  // the record lies past the package's last page
  const auto info = server.Packages().AddGenerated(kKillPath, total);
  server.Packages().SetFaults(kKillPath, *testbed::ParseFaults("throttle:20000"));
  const std::string folder = disk.Path() + "/pkgs";
  const std::vector<std::string> args = {kNuvget, server.Url(kKillPath), folder, "--md5",
                                         info.md5, "--id", "9"};
  const std::string filler = disk.Path() + "/filler";
  const auto ranges =
      KillOnceKept(args, folder + "/pkg.bin.~P2S", total, 512 * 1024,
                   [&] { EXPECT_GT(FillUp(filler, 8 << 20), 0); });
  ASSERT_FALSE(ranges.empty()) << "no record appeared on the full disk";
  std::filesystem::remove(filler);
  ResumeAsksOnlyForTheMissing(server, args, folder, info,
                              total - ns_NUK::CachedBytes(total, ranges));
}
