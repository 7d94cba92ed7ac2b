// What a failed attempt wrote stays for the next one, which asks the server only for what is
// missing; bytes that proved wrong (a digest mismatch) are all fetched again.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/file_digest.h"
#include "engine_fixture.h"
#include "engine_ranges.h"

using namespace enginetest;
using std::chrono::seconds;

namespace {

constexpr int64_t kSize = 3 * 1024 * 1024 + 123;
constexpr int kConnections = 24;

class KeptBytesTest : public EngineTest {
 protected:
  KnownSizeResolver known_{kSize, "127.0.0.1"};
};

// The GET requests after the first n (the first attempt's initial connections).
std::vector<testbed::RecordedRequest> GetsAfter(std::vector<testbed::RecordedRequest> all,
                                                size_t n) {
  all.erase(std::remove_if(all.begin(), all.end(),
                           [](const testbed::RecordedRequest& r) { return r.method != "GET"; }),
            all.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())));
  return all;
}

}  // namespace

TEST_F(KeptBytesTest, TheNextAttemptAsksOnlyForWhatIsMissingUnlessTheBytesWereWrong) {
  const int64_t sent = 65536;  // by each first connection before the server stalls
  struct Case {
    const char* name;
    std::string faults;  // on the first attempt's initial connections
    std::string events;
    int64_t askedAgain;  // bytes the later requests cover
  } cases[] = {
      {"every connection stalls", "stall_after:" + std::to_string(sent),
       "params try:0 end:0:3 params try:1 md5 match end:1:0 ok", kSize - kConnections * sent},
      {"wrong bytes", "corrupt_from:1000000",
       "params try:0 md5 end:0:11 params try:1 md5 match end:1:0 ok", kSize},
  };
  int id = 300;
  for (const Case& c : cases) {
    testbed::Server server;
    ASSERT_TRUE(server.Start());
    const std::string path = "/k/pkg.bin";
    const testbed::PackageInfo info = server.Packages().AddGenerated(path, kSize);
    server.Packages().SetFaults(path, *testbed::ParseFaults(c.faults), "", kConnections);
    ns_NUK::SetHostResolver(&known_);
    const std::string folder = dir_.File(std::to_string(id));
    ASSERT_EQ(Add(server.Url(path), folder, id, info.md5), id);
    ASSERT_TRUE(recorder_.WaitFinished(id, seconds(120))) << c.name;
    EXPECT_EQ(recorder_.Result(id), 0) << c.name;
    EXPECT_EQ(recorder_.Joined(id), "prep start name size " + c.events) << c.name;
    EXPECT_EQ(RequestedBytes(GetsAfter(server.Requests(), kConnections), path), c.askedAgain)
        << c.name;
    EXPECT_EQ(ns_NUK::FileMd5(folder + "/pkg.bin"), Upper(info.md5)) << c.name;
    ++id;
  }
}
