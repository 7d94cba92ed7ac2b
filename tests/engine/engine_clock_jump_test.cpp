// The wall clock set back again and again while a download runs (a user or a time service fixing
// the clock): a stalled connection is still ended by the engine's own stall check, and the
// download completes with the right bytes. The command-line front runs with libfaketime moving
// only its wall clock; the monotonic clock stays true.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "engine/file_digest.h"
#include "engine_fixture.h"
#include "nuvget_process.h"

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ClockJumpTest, StallIsFoundWhileTheWallClockGoesBack) {
  if (!std::filesystem::exists(kNuvget)) GTEST_SKIP() << "nuvget not built";
  if (!std::filesystem::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  TempDir dir;
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const auto info = server.Packages().AddGenerated("/c/pkg.bin", 4 << 20);
  // Every transfer sends a little, then nothing: only a stall check ends it.
  server.Packages().SetFaults("/c/pkg.bin", *testbed::ParseFaults("stall_after:100000"));
  const std::string offsetFile = dir.File("wall-offset");
  WriteAll(offsetFile, "+0\n");

  const pid_t child =
      SpawnNuvget({kNuvget, server.Url("/c/pkg.bin"), dir.Path(), "--md5", info.md5, "--id", "5"},
                  {std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME_TIMESTAMP_FILE=" + offsetFile,
                   "FAKETIME_NO_CACHE=1", "DONT_FAKE_MONOTONIC=1",
                   // In an AddressSanitizer build the preloaded clock comes before its runtime.
                   "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_GT(child, 0);

  // An hour further back every 200 ms: whenever a transfer goes quiet, the wall clock goes back
  // before a stall would show on it. Once a quiet transfer has been ended, the server answers
  // cleanly, so the rest completes.
  const std::string log = dir.File("nuvget.log");
  constexpr const char* kTransferFailed = "failed! range(";
  bool cleared = false;
  int code = -1;
  for (int step = 1; step <= 600 && code == -1; ++step) {
    if (!cleared && Has(ReadAll(log), kTransferFailed)) {
      server.Packages().ClearFaults();
      cleared = true;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    WriteAll(offsetFile, "-" + std::to_string(step * 3600) + "\n");
    std::this_thread::sleep_for(200ms);  // the pace of the clock's jumps
  }
  if (code == -1) code = WaitExit(child, 30s);

  const std::string text = ReadAll(log);
  EXPECT_EQ(code, 0) << text;
  ASSERT_TRUE(Has(text, kTransferFailed)) << "no quiet transfer was ended";
  // curl's low-speed limit (error 28) is the slower net under the stall check: it must not be
  // what ended the quiet transfers.
  EXPECT_FALSE(Has(text, "curl_easy_perform failed! err=[28]")) << text;
  EXPECT_EQ(ns_NUK::FileMd5(dir.File("pkg.bin")), Upper(info.md5));
}

}  // namespace
