// Faults of the machine around a running download rather than of the server: the disk filling
// up under it, and the network going away in the middle of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/file_digest.h"
#include "engine_fixture.h"
#include "engine_ranges.h"
#include "log/simple_log.h"
#include "netns.h"
#include "platform/os/dns_cache.h"
#include "platform/os/process.h"
#include "small_disk.h"

using namespace enginetest;
using std::chrono::seconds;

namespace {

class EnvironmentFaultTest : public EngineTest {};

// Another program takes the rest of the disk while the package comes in. The package's blocks
// and the room of its resume record were reserved when its file was made, so the transfer goes
// on and the record is still saved. Paused on the full disk and started again once there is room,
// the task gives the right bytes: checked here without a digest, so that nothing but the engine's
// own record keeping stands between a bad record and a wrong package.
TEST_F(EnvironmentFaultTest, DiskFillingUpDuringTheDownloadLeavesNothingWrong) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  SmallDisk disk(dir_.File("small"), "6m");
  const std::string& mnt = disk.Path();
  if (mnt.empty()) GTEST_SKIP() << "no tmpfs mount";
  TempDir logDir;
  simpleLog log(logDir.File("engine.log"));
  log.Init();
  SetSimpleLog(&log);
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  // 40 bytes short of a page boundary: any resume record needs a block past the package's.
  const int64_t total = 4 * 1024 * 1024 - 40;
  const auto info = server.Packages().AddGenerated("/f/pkg.bin", total);
  server.Packages().SetFaults("/f/pkg.bin", *testbed::ParseFaults("throttle:200000"));
  const std::string folder = mnt + "/pkgs";
  ASSERT_EQ(Add(server.Url("/f/pkg.bin"), folder, 60, ""), 60);
  ASSERT_TRUE(recorder_.WaitDownloaded(60, 256 * 1024, seconds(60)));

  EXPECT_GT(FillUp(mnt + "/filler", 8 << 20), 0);
  ASSERT_TRUE(recorder_.WaitDownloaded(60, total / 2, seconds(60)))
      << "the transfer stopped when the disk filled up";
  ASSERT_TRUE(Manager().PauseTask(60));
  ASSERT_TRUE(
      WaitForLogLine(log.CurrentFile(), "download failed! retry=[0], status=[13]", seconds(60)));

  std::filesystem::remove(mnt + "/filler");
  server.Packages().ClearFaults();
  ASSERT_EQ(Add(server.Url("/f/pkg.bin"), folder, 60, ""), 60);
  ASSERT_TRUE(recorder_.WaitFinished(60, seconds(120)));
  SetSimpleLog(nullptr);
  EXPECT_EQ(recorder_.Result(60), 0);
  EXPECT_EQ(ns_NUK::FileMd5(folder + "/pkg.bin"), Upper(info.md5));
  EXPECT_FALSE(std::filesystem::exists(folder + "/pkg.bin.~P2S"));
}

// Runs `ip link set lo UP|DOWN` in this test's private network namespace.
bool SetLoopback(bool up) {
  const nuv::os::SpawnResult ip =
      nuv::os::Spawn({FindOnPath("ip"), "link", "set", "lo", up ? "up" : "down"});
  return ip.pid > 0 && nuv::os::WaitForExit(ip.pid) == 0;
}

// The only network there is goes down in the middle of a transfer: the attempt ends with a
// network failure, and nothing half-done is given the package's name. Once the network is back,
// a later attempt of the same task brings the right bytes.
TEST_F(EnvironmentFaultTest, NetworkGoingDownMidDownloadFailsTheAttemptAndALaterOneCompletes) {
  NUV_RUN_IN_PRIVATE_NETWORK();
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const int64_t total = 8 * 1024 * 1024;
  const auto info = server.Packages().AddGenerated("/n/pkg.bin", total);
  server.Packages().SetFaults("/n/pkg.bin", *testbed::ParseFaults("throttle:300000"));
  ASSERT_EQ(Add(server.Url("/n/pkg.bin"), dir_.Path(), 61, info.md5), 61);
  ASSERT_TRUE(recorder_.WaitDownloaded(61, 512 * 1024, seconds(60)));

  ASSERT_TRUE(SetLoopback(false));
  ASSERT_TRUE(recorder_.WaitEvents(61, "try:0 end:0:", seconds(60))) << recorder_.Joined(61);
  const std::string events = recorder_.Joined(61);
  // A connect (2) or receive (3) failure, never a success or a file error.
  EXPECT_TRUE(events.find("end:0:2") != std::string::npos ||
              events.find("end:0:3") != std::string::npos)
      << events;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("pkg.bin")));

  ASSERT_TRUE(SetLoopback(true));
  server.Packages().ClearFaults();
  ASSERT_TRUE(recorder_.WaitFinished(61, seconds(120))) << recorder_.Joined(61);
  EXPECT_EQ(recorder_.Result(61), 0) << recorder_.Joined(61);
  EXPECT_EQ(ns_NUK::FileMd5(dir_.File("pkg.bin")), Upper(info.md5));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("pkg.bin.~P2S")));
}

}  // namespace
