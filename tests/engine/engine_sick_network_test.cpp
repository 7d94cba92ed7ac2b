// A busy server and a few slow connections: what a downloader meets beside plain faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/file_digest.h"
#include "engine_fixture.h"
#include "support/patience.h"

using namespace enginetest;
using std::chrono::seconds;

namespace {

class SickNetworkTest : public EngineTest {};

}  // namespace

// The size query meets 503 with Retry-After: it asks again when the server said, not ten times in
// a row at once, and the download goes on once the server serves.
TEST_F(SickNetworkTest, BusySizeQueryIsAskedAgainWhenTheServerSaid) {
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const std::string path = "/b/pkg.bin";
  const auto info = server.Packages().AddGenerated(path, 1024 * 1024);
  server.Packages().SetFaults(path, *testbed::ParseFaults("status:503,retry_after:1"));
  ASSERT_EQ(Add(server.Url(path), dir_.Path(), 40, info.md5), 40);
  ASSERT_TRUE(server.WaitForRequests(2, "HEAD", path, Patience(seconds(30))));
  server.Packages().ClearFaults();
  ASSERT_TRUE(recorder_.WaitFinished(40, Patience(seconds(60))));
  EXPECT_EQ(recorder_.Result(40), 0) << recorder_.Joined(40);
  EXPECT_EQ(ns_NUK::FileMd5(dir_.File("pkg.bin")), Upper(info.md5));
}

// Half of the first connections are held to 20 KB/s, the rest are fast. No range is large enough
// for the completion rule to split, so without the end game each slow connection would bring its
// whole range; with it, the fast ones take over most of what the slow ones hold.
TEST_F(SickNetworkTest, SlowRangesAreTakenOverOnceNothingElseCanBeSplit) {
  const int64_t total = 4 * 1024 * 1024;
  const int slow = 12;
  const int64_t range = (total + 23) / 24;
  KnownSizeResolver known(total, "127.0.0.1");
  ns_NUK::SetHostResolver(&known);
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const std::string path = "/e/pkg.bin";
  const auto info = server.Packages().AddGenerated(path, total);
  server.Packages().SetFaults(path, *testbed::ParseFaults("throttle:20000"), "", slow);
  ASSERT_EQ(Add(server.Url(path), dir_.Path(), 41, info.md5), 41);
  ASSERT_TRUE(recorder_.WaitFinished(41, Patience(seconds(60))));
  EXPECT_EQ(recorder_.Result(41), 0) << recorder_.Joined(41);
  EXPECT_EQ(ns_NUK::FileMd5(dir_.File("pkg.bin")), Upper(info.md5));

  ASSERT_TRUE(server.WaitFor(
      [&](const std::vector<testbed::RecordedRequest>& all) {
        return std::all_of(all.begin(), all.end(), [](const auto& r) { return r.finished; });
      },
      Patience(seconds(30))));
  std::vector<testbed::RecordedRequest> gets = server.Requests();
  gets.erase(std::remove_if(gets.begin(), gets.end(), [](const auto& r) { return r.method != "GET"; }),
             gets.end());
  std::sort(gets.begin(), gets.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  ASSERT_GT(gets.size(), static_cast<size_t>(24));  // the take-overs came on top
  int64_t slowSent = 0;
  for (int i = 0; i < slow; ++i) slowSent += gets[i].bodyBytesSent;
  EXPECT_LT(slowSent, slow * range / 2);
}
