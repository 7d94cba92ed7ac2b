// One RangeConnection against a real server: what it accepts, writes and ends in.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "engine/range_connection.h"
#include "engine_fixture.h"
#include "support/patience.h"

using namespace ns_NUK;
using std::chrono::seconds;

namespace {

// The package as the connection wrote it; optionally failing every write.
class MemoryWriter : public IFileWriter {
 public:
  // The buffer starts zero-filled and as long as the package, so a write at any offset inside it
  // lands in place. With fail set, every Write reports nothing written.
  MemoryWriter(int64_t size, bool fail) : bytes_(static_cast<size_t>(size), '\0'), fail_(fail) {}
  int64_t Write(int64_t offset, int64_t length, const void* data) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Nothing is copied, and 0 is returned, when writes fail or the range leaves the buffer. For
    // example, with size 300000 a write at offset 299000 of length 1000 fits, but length 1001 is
    // refused.
    if (fail_ || offset < 0 || offset + length > static_cast<int64_t>(bytes_.size())) return 0;
    std::memcpy(&bytes_[static_cast<size_t>(offset)], data, static_cast<size_t>(length));
    return length;
  }
  // Returns a copy taken under the lock, so comparisons work on a snapshot rather than on the live
  // buffer.
  std::string Bytes() {
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_;
  }

 private:
  // Serializes Write against Bytes, so a read never sees a half-copied chunk.
  std::mutex lock_;
  std::string bytes_;
  bool fail_;
};

// Polls ThreadDone every 10 ms and gives up after the timeout. A connection that never finishes
// then fails the ASSERT instead of hanging the test.
bool WaitDone(const RangeConnection& c, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!c.ThreadDone()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

class RangeConnectionTest : public enginetest::EngineTest {};

TEST_F(RangeConnectionTest, AcceptsOnlyTheAskedBytesOfTheRightAnswer) {
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  // Large enough that the widest case, 1000..50999, lies well inside the file.
  const int64_t total = 300000;
  server.Packages().AddGenerated("/c.bin", total);
  // The reference bytes: one clean whole-file transfer.
  MemoryWriter reference(total, false);
  {
    // An end of -1 asks for the whole file. These bytes are the yardstick every case's written
    // bytes are compared with.
    RangeConnection c;
    ASSERT_TRUE(c.Init(server.Url("/c.bin"), 0, -1, "", u""));
    c.SetTotal(total);
    c.SetWriter(&reference);
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(WaitDone(c, seconds(30)));
    ASSERT_EQ(c.State(), kConnCompleted);
    ASSERT_EQ(c.Saved(), total);
  }
  // start and end are inclusive: 1000..50999 is 50000 bytes. refused is the reason the connection
  // turned the answer down, and saved is how many bytes reached the writer.
  struct Case {
    const char* name;
    std::string faults;
    int64_t start, end;
    bool failWrites;
    int state;
    int refused;
    int64_t saved;
  } cases[] = {
      {"a middle range", "", 1000, 50999, false, kConnCompleted, kRefusedNone, 50000},
      {"more than asked is cut at the end", "ignore_range", 0, 999, false, kConnCompleted,
       kRefusedNone, 1000},
      {"whole file for a later range", "ignore_range", 5000, 9999, false, kConnFailed,
       kRefusedIgnoredRange, 0},
      {"error page", "status:404", 0, 999, false, kConnFailed, kRefusedNone, 0},
      {"another file size", "wrong_length:200000", 0, 999, false, kConnFailed, kRefusedContentRange,
       0},
      {"disable page", "redirect", 0, 999, false, kConnFailed, kRefusedDisablePage, 0},
      {"clean end before the range is complete", "range_cap:700", 0, 9999, false, kConnException,
       kRefusedNone, 700},
      {"write error", "", 0, 9999, true, kConnFailed, kRefusedWriteError, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Clearing first keeps one case's fault from leaking into the next.
    server.Packages().ClearFaults();
    if (!k.faults.empty()) server.Packages().SetFaults("/c.bin", *testbed::ParseFaults(k.faults));
    MemoryWriter writer(total, k.failWrites);
    RangeConnection c;
    ASSERT_TRUE(c.Init(server.Url("/c.bin"), k.start, k.end, "", u""));
    c.SetTotal(total);
    c.SetBufferSize(1024 * 1024);
    c.SetWriter(&writer);
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(WaitDone(c, seconds(30)));
    EXPECT_EQ(c.State(), k.state);
    EXPECT_EQ(c.Refused(), k.refused);
    EXPECT_EQ(c.Saved(), k.saved);
    // Only the first Saved bytes from start are compared. A refused case saves 0, so two empty
    // strings match. The range_cap case compares bytes 0..699.
    const size_t from = static_cast<size_t>(k.start);
    EXPECT_EQ(writer.Bytes().substr(from, static_cast<size_t>(c.Saved())),
              reference.Bytes().substr(from, static_cast<size_t>(c.Saved())));
    // Cancel returns false once the state is final, and the state must not change.
    EXPECT_FALSE(c.Cancel());  // a final state stays
  }
}

TEST_F(RangeConnectionTest, PinnedAddressAndCancel) {
  testbed::Server server;
  testbed::ServerOptions options;
  // Two loopback addresses let the recorded request show which one the connection actually used.
  options.addresses = {"127.0.0.1", "127.0.0.2"};
  ASSERT_TRUE(server.Start(options));
  const int64_t total = 4 * 1024 * 1024;
  server.Packages().AddGenerated("/s.bin", total);
  // Throttling keeps the 4 MiB transfer running long enough to cancel it partway.
  server.Packages().SetFaults("/s.bin", *testbed::ParseFaults("throttle:20000"));
  MemoryWriter writer(total, false);
  RangeConnection c;
  // The URL names the first address; the connection reaches the pinned second one.
  ASSERT_TRUE(c.Init(server.Url("/s.bin", "127.0.0.1"), 0, -1, "127.0.0.2", u""));
  c.SetTotal(total);
  c.SetWriter(&writer);
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(server.WaitForRequests(1, "GET", "/s.bin", Patience(std::chrono::seconds(10))));
  // The server's local address for the latest request is the address the connection reached.
  EXPECT_EQ(server.Requests().back().localAddress, "127.0.0.2");
  const auto deadline = std::chrono::steady_clock::now() + Patience(seconds(10));
  // Cancel only once bytes have arrived, so the Saved > 0 check below means something.
  while (c.Downloaded() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // True because the connection is still running and not yet in a final state.
  EXPECT_TRUE(c.Cancel());
  ASSERT_TRUE(WaitDone(c, Patience(seconds(10))));
  EXPECT_EQ(c.State(), kConnCancelled);
  // What was received before the cancel reached the file.
  EXPECT_EQ(c.Saved(), c.Downloaded());
  EXPECT_GT(c.Saved(), 0);
}
