// A run cut off by kill -9 in the middle of its download, and the next start of the program: it
// resumes from the run configuration and the package's resume record without anyone pressing
// Install, and fetches only what was missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_cloud.h"
#include "engine/resume_record.h"
#include "log/log_folder.h"
#include "platform/os/process.h"
#include "window_run.h"

using namespace std::chrono_literals;

namespace {

constexpr int64_t kPackageSize = 256ll << 20;
constexpr const char* kPackagePath = "/pkg/capturo.run";

class ResumeRunTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    std::filesystem::create_directories(Root() + "lock");
    lockDir_ = std::make_unique<ScopedEnv>("NUV_LOCK_DIR", Root() + "lock");
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(-child_, SIGKILL);
      nuv::os::WaitForExit(child_);
    }
    if (HasFailure())
      std::fprintf(stderr, "--- vtNUV.log\n%s\n",
                   ReadWholeFile(DefaultLogFolder() + "vtNUV.log").c_str());
    lockDir_.reset();
    WindowRunTest::TearDown();
  }

  // The program with its window off screen, pressing what a user presses (nuvshow).
  void StartProgram(const std::string& photos) {
    nuv::os::SpawnOptions options;
    options.nullStdio = true;
    options.ownProcessGroup = true;
    child_ = nuv::os::Spawn({NUVSHOW_PATH, Root() + photos}, options).pid;
    ASSERT_GT(child_, 0);
  }

  // The partial package anywhere in the sandbox; empty while there is none.
  std::string PartialPackage() const {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(Root(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().filename() == "capturo.run.~P2S") return it->path().string();
    return {};
  }

  // Bytes still missing by the partial package's resume record; nullopt while it has none.
  std::optional<int64_t> MissingBytes() const {
    const std::string partial = PartialPackage();
    std::map<int64_t, int64_t> missing;
    if (partial.empty() || !ns_NUK::LoadResumeRecord(partial, kPackageSize, missing))
      return std::nullopt;
    int64_t bytes = 0;
    for (const auto& [first, last] : missing) bytes += last - first + 1;
    return bytes;
  }

  // Bytes of the package asked for (the union of the Range headers of its GETs) from request
  // index `from` on. What was asked, not what was sent: a connection whose range another one took
  // over in part stops at its lowered end, and what the server had already put on the wire past
  // it is not fetched data.
  int64_t PackageBytesAskedFrom(uint64_t from) const {
    std::map<int64_t, int64_t> asked;
    for (const testbed::RecordedRequest& r : Cloud().server.Requests()) {
      long long first = 0, last = 0;
      if (r.index >= from && r.path == kPackagePath && r.method == "GET" &&
          std::sscanf(r.Header("Range").c_str(), "bytes=%lld-%lld", &first, &last) == 2)
        asked[first] = std::max<int64_t>(asked[first], last);
    }
    int64_t bytes = 0, end = -1;  // end: the last byte counted so far
    for (const auto& [first, last] : asked) {
      if (last <= end) continue;
      bytes += last - std::max<int64_t>(first, end + 1) + 1;
      end = last;
    }
    return bytes;
  }

  std::unique_ptr<ScopedEnv> lockDir_;
  pid_t child_ = -1;
};

TEST_F(ResumeRunTest, ASecondStartAfterAKillDuringTheDownloadFetchesOnlyWhatWasMissing) {
  const std::string url = ServePackage("capturo.run", SetupSettings("Capturo"), kPackageSize);
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + Served("capturo.run").md5 + "</md5_64>");
  UseProduct({kPid, url, {}});
  WriteWholeFile(Root() + "res/endpoints.xml", CloudEndpointDocument());
  // Slow enough that the kill lands in the middle of the download.
  testbed::Faults slow;
  slow.throttle = 1 << 20;
  Cloud().server.Packages().SetFaults(kPackagePath, slow);

  StartProgram("first");
  // Killed once the record on disk says at least 40 % of the package is there.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  std::optional<int64_t> missing;
  while (std::chrono::steady_clock::now() < deadline) {
    missing = MissingBytes();
    if (missing && *missing <= kPackageSize * 6 / 10) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(missing && *missing <= kPackageSize * 6 / 10) << "no record of 40 % in time";
  ASSERT_EQ(kill(-child_, SIGKILL), 0);
  EXPECT_EQ(nuv::os::WaitForExit(child_), 128 + SIGKILL);
  child_ = -1;

  Cloud().server.Packages().ClearFaults();
  // Request indexes run on over the whole program (earlier tests' requests are forgotten).
  const std::vector<testbed::RecordedRequest> firstRun = Cloud().server.Requests();
  const uint64_t secondStart = firstRun.empty() ? 0 : firstRun.back().index + 1;
  StartProgram("second");
  const std::optional<int> code = nuv::os::WaitForExitWithin(child_, 180s);
  child_ = -1;
  ASSERT_EQ(code, std::optional<int>(0)) << "the second start did not install and start the product";

  const std::string log = ReadWholeFile(DefaultLogFolder() + "vtNUV.log");
  EXPECT_NE(log.find("multi, resume download."), std::string::npos);
  EXPECT_NE(log.find("check md5 ok"), std::string::npos);
  // What the record said was there is not fetched again (the record only grows between the
  // look above and the kill).
  const int64_t asked = PackageBytesAskedFrom(secondStart);
  EXPECT_GT(asked, 0);
  EXPECT_LE(asked, *missing + (64 << 10));  // the address probes read a few bytes
}

}  // namespace
