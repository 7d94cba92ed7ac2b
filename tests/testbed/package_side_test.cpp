/*
 * Exercises the package side of the testbed server over real HTTP fetches, mostly against one
 * generated package of kSize bytes at /pkg/a.bin. Each fixture test starts a fresh server in
 * SetUp. The expected bytes of any slice are rebuilt from PatternBytes with the same seed, so no
 * copy of the body is kept. Faults reach the server either in the URL query or through the package
 * API. Tests that look at what the server sent first wait on its request log, and tests that call
 * Stop run the client on its own thread, since Fetch blocks until the transfer ends. Two
 * standalone tests cover folder packages and a server bound to several loopback addresses.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/patience.h"
#include "support/temp_dir.h"
#include "testbed/fetch.h"
#include "testbed/testbed.h"

namespace testbed {
namespace {

using std::chrono::seconds;

// The range cases below are written against this size: "299990-" runs to offset 299999, and
// "300000-" starts one past the end, so it gets 416.
constexpr int64_t kSize = 300000;

class PackageSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seed 7 must match the one in Bytes; info_ keeps the md5 that the whole GET is checked
    // against.
    info_ = server_.Packages().AddGenerated("/pkg/a.bin", kSize, 7);
    ASSERT_TRUE(server_.Start());
  }
  // The query is appended to the package path, so a fault rides on the URL, e.g.
  // Url("?fault=redirect").
  std::string Url(const std::string& query = "") const { return server_.Url("/pkg/a.bin" + query); }
  // Rebuilds the generated content from offset for length bytes, so the body of any range can be
  // checked without slicing a stored copy.
  static std::string Bytes(int64_t offset, int64_t length) {
    return PatternBytes(7, offset, static_cast<size_t>(length));
  }

  Server server_;
  PackageInfo info_;
};

TEST_F(PackageSideTest, HeadAndWholeGetDescribeTheSameBytes) {
  FetchResult head = Fetch(Url(), FetchOptions().Head());
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(kSize));
  EXPECT_EQ(head.Header("Accept-Ranges"), "bytes");

  FetchResult get = Fetch(Url());
  ASSERT_EQ(get.code, CURLE_OK);
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, Bytes(0, kSize));
  EXPECT_EQ(Md5Hex(get.body), info_.md5);

  // An answer counts as finished just after its last byte left, so the client may be first.
  ASSERT_TRUE(server_.WaitFor(
      [](const auto& all) { return all.size() == 2 && all[0].finished && all[1].finished; },
      Patience(seconds(10))));
  // The log is in request order: the HEAD sent headers only, and the GET sent every byte.
  auto log = server_.Requests();
  EXPECT_EQ(log[0].bodyBytesSent, 0);
  EXPECT_EQ(log[1].bodyBytesSent, kSize);
}

TEST_F(PackageSideTest, RangesAnswer206WithTheirSliceOr416) {
  struct Case {
    std::string range;
    // Worked examples: "299000-999999" is cut to end at 299999; "-5" is the last five bytes,
    // 299995..299999; "400000-400010" starts past the end, so 416.
    int64_t first, last;  // last < 0: 416
  } cases[] = {
      {"0-99", 0, 99},
      {"299990-", 299990, kSize - 1},
      {"299000-999999", 299000, kSize - 1},
      {"-5", kSize - 5, kSize - 1},
      {"300000-", 0, -1},
      {"400000-400010", 0, -1},
  };
  for (const Case& c : cases) {
    FetchResult r = Fetch(Url(), FetchOptions().Range(c.range));
    if (c.last < 0) {
      EXPECT_EQ(r.status, 416) << c.range;
      EXPECT_EQ(r.Header("Content-Range"), "bytes */" + std::to_string(kSize)) << c.range;
      EXPECT_TRUE(r.body.empty()) << c.range;
      continue;
    }
    EXPECT_EQ(r.status, 206) << c.range;
    EXPECT_EQ(r.Header("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                             std::to_string(c.last) + "/" + std::to_string(kSize))
        << c.range;
    // The slice is last-first+1 bytes long: "0-99" gives 100 bytes from offset 0.
    EXPECT_EQ(r.body, Bytes(c.first, c.last - c.first + 1)) << c.range;
  }
}

TEST_F(PackageSideTest, QueryFaultsChangeTheAnswer) {
  // With ignore_range the Range header is dropped: a plain 200 with the whole package and no
  // Content-Range.
  FetchResult ignored = Fetch(Url("?fault=ignore_range"), FetchOptions().Range("100-199"));
  EXPECT_EQ(ignored.status, 200);
  EXPECT_TRUE(ignored.Header("Content-Range").empty());
  EXPECT_EQ(ignored.body, Bytes(0, kSize));

  // The connection is cut after 1000 body bytes while Content-Length promised 300000, so curl
  // reports a partial file.
  FetchResult dropped = Fetch(Url("?fault=drop_after:1000"));
  EXPECT_EQ(dropped.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(dropped.body, Bytes(0, 1000));
  // bodyBytesSent is read only after the server has marked the request finished, which can come
  // after the client returned.
  ASSERT_TRUE(
      server_.WaitFor([](const auto& all) { return all.back().finished; }, Patience(seconds(10))));
  EXPECT_EQ(server_.Requests().back().bodyBytesSent, 1000);

  // A capped range is an honest short answer: the transfer ends cleanly before the range does.
  FetchResult capped = Fetch(Url("?fault=range_cap:100"), FetchOptions().Range("1000-9999"));
  EXPECT_EQ(capped.code, CURLE_OK);
  EXPECT_EQ(capped.status, 206);
  EXPECT_EQ(capped.Header("Content-Range"), "bytes 1000-1099/" + std::to_string(kSize));
  EXPECT_EQ(capped.body, Bytes(1000, 100));

  // The drop counts bytes of this answer, from the range's first byte.
  FetchResult droppedRange = Fetch(Url("?fault=drop_after:10"), FetchOptions().Range("5000-"));
  EXPECT_EQ(droppedRange.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(droppedRange.body, Bytes(5000, 10));

  // Corruption is placed by file offset, whatever range carries it.
  FetchResult corrupt = Fetch(Url("?fault=corrupt_from:1010"), FetchOptions().Range("1000-1019"));
  ASSERT_EQ(corrupt.body.size(), 20u);
  std::string expected = Bytes(1000, 20);
  for (size_t i = 10; i < 20; ++i) expected[i] = static_cast<char>(~expected[i]);
  EXPECT_EQ(corrupt.body, expected);

  // A declared length above the real size only makes curl wait for bytes that never come (partial,
  // all 300000 real bytes). One below the real size makes curl stop cleanly after 100.
  FetchResult longer = Fetch(Url("?fault=wrong_length:400000"), FetchOptions().Head());
  EXPECT_EQ(longer.Header("Content-Length"), "400000");
  FetchResult shortBody = Fetch(Url("?fault=wrong_length:400000"));
  EXPECT_EQ(shortBody.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(shortBody.body, Bytes(0, kSize));
  FetchResult cut = Fetch(Url("?fault=wrong_length:100"));
  EXPECT_EQ(cut.code, CURLE_OK);
  EXPECT_EQ(cut.body, Bytes(0, 100));

  // A short body ends cleanly at its share of this answer, whatever the range.
  FetchResult half = Fetch(Url("?fault=short_body:50"), FetchOptions().Range("1000-1999"));
  EXPECT_EQ(half.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(half.body, Bytes(1000, 500));

  // A forced 416 comes even without any Range header.
  for (int status : {403, 404, 500, 416}) {
    FetchResult r = Fetch(Url("?fault=status:" + std::to_string(status)));
    EXPECT_EQ(r.status, status);
  }
  FetchResult busy = Fetch(Url("?fault=status:503,retry_after:8"));
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.Header("Retry-After"), "8");
  // An unknown fault name is answered 400 instead of being ignored.
  EXPECT_EQ(Fetch(Url("?fault=bogus")).status, 400);
}

TEST_F(PackageSideTest, RedirectLeadsToTheDisablePage) {
  FetchResult plain = Fetch(Url("?fault=redirect"));
  EXPECT_EQ(plain.status, 302);
  EXPECT_EQ(plain.Header("Location"), "/disable.htm");

  // Following the Location header, the client lands on the disable page, and its effective URL
  // names it.
  FetchResult followed = Fetch(Url("?fault=redirect"), FetchOptions().Follow());
  EXPECT_EQ(followed.status, 200);
  EXPECT_NE(followed.effectiveUrl.find("disable.htm"), std::string::npos);
}

TEST_F(PackageSideTest, ThrottledBodyStillArrivesWhole) {
  // Throttling only slows the transfer: the 100000-byte range still arrives byte for byte.
  FetchResult r = Fetch(Url("?fault=throttle:400000"), FetchOptions().Range("0-99999"));
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, Bytes(0, 100000));
}

TEST_F(PackageSideTest, DripSendsOneByteAPeriodUntilTheClientGivesUp) {
  // drip is in milliseconds (dripMs), so a 400 ms period over a 2 s timeout gives about five
  // bytes. The bounds 1..10 leave slack for timing.
  FetchResult r = Fetch(Url("?fault=drip:400"), FetchOptions().Range("0-99").Timeout(2));
  EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
  // A handful of bytes in two seconds, each the right one.
  EXPECT_GE(r.body.size(), 1u);
  EXPECT_LE(r.body.size(), 10u);
  EXPECT_EQ(r.body, Bytes(0, r.body.size()));
}

TEST_F(PackageSideTest, StallHoldsUntilTheClientGivesUp) {
  // The client's own time limit stands for the engine's stall rule.
  FetchResult r = Fetch(Url("?fault=stall_after:4096"), FetchOptions().Timeout(2));
  EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(r.body, Bytes(0, 4096));
  // The server lets go once the client has left, long before its own hold limit.
  EXPECT_TRUE(server_.WaitFor([](const auto& all) { return all.size() == 1 && all[0].finished; },
                              Patience(seconds(30))));
}

TEST_F(PackageSideTest, StopEndsAStalledAnswer) {
  // Count makes Fetch add each received byte here, letting the main thread see the stall point
  // before calling Stop.
  std::atomic<long long> received{0};
  FetchResult r;
  std::thread client(
      [&] { r = Fetch(Url("?fault=stall_after:1000"), FetchOptions().Count(&received)); });
  auto deadline = std::chrono::steady_clock::now() + Patience(seconds(10));
  // Polls every millisecond until the 1000 bytes before the stall have arrived or patience runs
  // out.
  while (received < 1000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(received, 1000);
  // Stop is called while the client is blocked mid-body, so the client ends with a partial file
  // holding the 1000 bytes it got.
  server_.Stop();
  client.join();
  EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(r.body, Bytes(0, 1000));
}

TEST_F(PackageSideTest, DelayedAnswerSendsNothingUntilStopCutsIt) {
  FetchResult r;
  // delay is in milliseconds, so this holds the answer for 600 s, far longer than the test runs.
  // Only Stop can end it.
  std::thread client([&] { r = Fetch(Url("?fault=delay:600000")); });
  // Waiting until the request is logged ensures the server has it before Stop cuts the connection.
  ASSERT_TRUE(server_.WaitForRequests(1, "GET", "/pkg/a.bin", Patience(seconds(10))));
  server_.Stop();
  client.join();
  // Stop cuts the connection: no headers ever came.
  EXPECT_NE(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 0);
}

TEST_F(PackageSideTest, ApiFaultsApplyPerAddressAndCanBeUsedUp) {
  // The last argument limits the fault to one use. The HEAD below shows it without spending it, so
  // the first GET gets 500 and the second gets 200.
  server_.Packages().SetFaults("/pkg/a.bin", *ParseFaults("status:500"), "", 1);
  EXPECT_EQ(Fetch(Url(), FetchOptions().Head()).status, 500);  // HEAD sees it without using it
  EXPECT_EQ(Fetch(Url()).status, 500);
  EXPECT_EQ(Fetch(Url()).status, 200);

  // "*" matches any package path, limited to requests on 127.0.0.1. With no count, the fault stays
  // until ClearFaults.
  server_.Packages().SetFaults("*", *ParseFaults("size:1000"), "127.0.0.1");
  FetchResult r = Fetch(Url());
  EXPECT_EQ(r.body, Bytes(0, 1000));
  server_.Packages().ClearFaults();
  EXPECT_EQ(Fetch(Url(), FetchOptions().Head()).Header("Content-Length"), std::to_string(kSize));
}

TEST(PackageSideFiles, FilePackagesServeTheirBytes) {
  TempDir dir;
  std::string bytes = PatternBytes(3, 0, 5000);
  std::filesystem::create_directories(dir.Path() + "sub");
  WriteWholeFile(dir.File("sub/f.bin"), bytes);
  WriteWholeFile(dir.File("empty.bin"), "");
  Server server;
  // Two files are counted, one of them in a subfolder. Each is served under /files plus its path
  // relative to the folder.
  EXPECT_EQ(server.Packages().AddFolder("/files", dir.Path()), 2);
  auto info = server.Packages().Find("/files/sub/f.bin");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->md5, Md5Hex(bytes));
  ASSERT_TRUE(server.Start());

  EXPECT_EQ(Fetch(server.Url("/files/sub/f.bin")).body, bytes);
  EXPECT_EQ(Fetch(server.Url("/files/sub/f.bin"), FetchOptions().Range("4990-")).body,
            bytes.substr(4990));
  FetchResult empty = Fetch(server.Url("/files/empty.bin"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());
  // A zero-byte file has no byte that any range can start on, so even "0-" is unsatisfiable.
  EXPECT_EQ(Fetch(server.Url("/files/empty.bin"), FetchOptions().Range("0-")).status, 416);
  EXPECT_EQ(Fetch(server.Url("/files/missing.bin")).status, 404);
}

TEST(PackageSideAddresses, EveryAddressServesAndIsRecorded) {
  Server server;
  server.Packages().AddGenerated("/p.bin", 2000, 1);
  server.Packages().SetFaults("/p.bin", *ParseFaults("size:1999"), "127.0.0.3");
  ServerOptions options;
  options.addresses = {"127.0.0.2", "127.0.0.3"};
  ASSERT_TRUE(server.Start(options));

  EXPECT_EQ(
      Fetch(server.Url("/p.bin", "127.0.0.2"), FetchOptions().Head()).Header("Content-Length"),
      "2000");
  EXPECT_EQ(
      Fetch(server.Url("/p.bin", "127.0.0.3"), FetchOptions().Head()).Header("Content-Length"),
      "1999");
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].localAddress, "127.0.0.2");
  EXPECT_EQ(log[1].localAddress, "127.0.0.3");
  // Both addresses share one port.
  EXPECT_EQ(log[0].localPort, server.Port());
  EXPECT_EQ(log[1].method, "HEAD");
  EXPECT_EQ(log[1].status, 200);
}

}  // namespace
}  // namespace testbed
