// The record queue against the loopback collector: batch bodies, batch size, capacity, host
// fallback, put-back after a failed send, TLS checks and the staging file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/sdk/record_queue.h"
#include "analytics/sdk/staging_file.h"
#include "collector_env.h"
#include "platform/os/file_trust.h"
#include "support/other_user.h"

using analytics_sdk::RecordQueue;

namespace {

std::string Rec(int i) {
  return "{\"n\":" + std::to_string(i) + ",\"s\":\"a b+c/d=\"}";
}

std::vector<std::string> Recs(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(Rec(i));
  return out;
}

template <typename F>
std::string StderrOf(F&& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

class RecordQueueTest : public CollectorTest {
 protected:
  std::unique_ptr<RecordQueue> MakeQueue() {
    return std::make_unique<RecordQueue>(StagingPath(), Urls());
  }
};

// The body must be exactly "data_list=" + percent-encoded base64 of a gzip stream + "&gzip=1", and
// the collector must decode it back to a JSON array holding the one record.
TEST_F(RecordQueueTest, OneRecordIsPostedAsGzipBase64PercentEncodedForm) {
  auto queue = MakeQueue();
  queue->Add(Rec(1));
  ASSERT_TRUE(queue->Flush());
  EXPECT_EQ(queue->Size(), 0u);

  const std::vector<testbed::AnalyticsBatch> batches = collector_->Batches();
  ASSERT_EQ(batches.size(), 1u);
  const testbed::AnalyticsBatch& b = batches[0];
  EXPECT_TRUE(b.decoded) << b.error;
  EXPECT_EQ(b.localAddress, "127.0.0.1");
  EXPECT_EQ(b.project, "UA_Nuv_Web");
  EXPECT_EQ(b.gzipFlag, "1");
  EXPECT_EQ(b.json, "[" + Rec(1) + "]");

  const std::string prefix = "data_list=", suffix = "&gzip=1";
  ASSERT_GT(b.body.size(), prefix.size() + suffix.size());
  EXPECT_EQ(b.body.substr(0, prefix.size()), prefix);
  EXPECT_EQ(b.body.substr(b.body.size() - suffix.size()), suffix);
  const std::string encoded =
      b.body.substr(prefix.size(), b.body.size() - prefix.size() - suffix.size());
  // Only letters, digits and '%' may remain, so any base64 '+', '/' or '=' must have been
  // percent-escaped; a bare '+' would otherwise read as a space in form decoding.
  for (char c : encoded) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '%') << c;
  std::string gz;
  ASSERT_TRUE(
      testbed::AnalyticsSide::Base64Decode(testbed::AnalyticsSide::PercentDecode(encoded), gz));
  ASSERT_GT(gz.size(), 10u);
  // Bytes 0 and 1 are the gzip magic number, and byte 8 is the header's extra-flags byte, where 2
  // marks maximum compression.
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);  // gzip wrapper
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  EXPECT_EQ(static_cast<unsigned char>(gz[8]), 2);  // "slowest, best" compression flag: level 9

  const std::vector<testbed::RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_TRUE(requests[0].tls);
  EXPECT_EQ(requests[0].Header("User-Agent"), "Analytics CPP SDK 0.8");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // Without a SetCookie call the request carries no Cookie header at all, not an empty one.
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
}

TEST_F(RecordQueueTest, CookieIsSentWhenSet) {
  auto queue = MakeQueue();
  queue->SetCookie("sid=42");
  queue->Add(Rec(1));
  ASSERT_TRUE(queue->Flush());
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].Header("Cookie"), "sid=42");
}

// Trace with batches of at most 30: 65 records go to 35, then 5, then 0. The fourth Flush finds
// the queue empty, returns true and posts nothing, so the collector sees exactly three batches in
// queue order.
TEST_F(RecordQueueTest, FlushSendsAtMostThirtyOldestFirst) {
  auto queue = MakeQueue();
  for (const std::string& r : Recs(0, 65)) queue->Add(r);
  for (size_t left : {35u, 5u, 0u}) {
    ASSERT_TRUE(queue->Flush());
    EXPECT_EQ(queue->Size(), left);
  }
  EXPECT_TRUE(queue->Flush());  // empty: succeeds without a post
  const std::vector<testbed::AnalyticsBatch> batches = collector_->Batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].records, Recs(0, 30));
  EXPECT_EQ(batches[1].records, Recs(30, 60));
  EXPECT_EQ(batches[2].records, Recs(60, 65));
}

// Capacity is 100: the 101st Add drops record 0 from the front, so records 1 to 100 remain.
TEST_F(RecordQueueTest, TheHundredAndFirstRecordPushesOutTheOldest) {
  auto queue = MakeQueue();
  for (const std::string& r : Recs(0, 101)) queue->Add(r);
  EXPECT_EQ(queue->Records(), Recs(1, 101));
}

// The primary answers 500, so the same batch is posted again to the second URL. The collector logs
// both attempts but counts the record once, and Flush still reports success.
TEST_F(RecordQueueTest, FallbackHostServesWhenThePrimaryFails) {
  auto queue = MakeQueue();
  collector_->SetStatus("127.0.0.1", 500);
  queue->Add(Rec(1));
  ASSERT_TRUE(queue->Flush());
  const std::vector<testbed::AnalyticsBatch> batches = collector_->Batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].localAddress, "127.0.0.1");
  EXPECT_EQ(batches[0].status, 500);
  EXPECT_EQ(batches[1].localAddress, "127.0.0.2");
  EXPECT_EQ(collector_->Records(), std::vector<std::string>{Rec(1)});
}

// An empty host name sets the status for every host. The batch of 30 fails on both hosts, which
// makes 2 posts. Flush then writes one error line and returns false, and the batch goes back in
// front, leaving all 40 records in their first order.
TEST_F(RecordQueueTest, WhenBothHostsFailTheBatchReturnsToTheFront) {
  auto queue = MakeQueue();
  collector_->SetStatus("", 503);
  for (const std::string& r : Recs(0, 40)) queue->Add(r);
  bool ok = true;
  EXPECT_EQ(StderrOf([&] { ok = queue->Flush(); }), "Analytics SDK send failed: {\"code\":1}\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(queue->Records(), Recs(0, 40));
  EXPECT_EQ(collector_->Batches().size(), 2u);
}

// Trace: the queue holds records 0 to 29, and Flush takes all 30 out. During the first post the
// hook adds 100 to 179, so the queue holds 80. Both posts fail, and only 20 slots remain under the
// capacity of 100. The newest 20 of the batch (10 to 29) go back in front, and 0 to 9 are dropped.
// The exchange makes the hook add only once, although it runs for both hosts.
TEST_F(RecordQueueTest, FailedFlushPutsBackOnlyTheNewestThatFit) {
  auto queue = MakeQueue();
  for (const std::string& r : Recs(0, 30)) queue->Add(r);
  collector_->SetStatus("", 500);
  std::atomic<bool> added{false};
  // While the batch is out, 80 newer records arrive.
  collector_->SetOnBatch([&](const testbed::AnalyticsBatch&) {
    if (added.exchange(true)) return;
    for (const std::string& r : Recs(100, 180)) queue->Add(r);
  });
  StderrOf([&] { EXPECT_FALSE(queue->Flush()); });
  std::vector<std::string> expected = Recs(10, 30);
  for (const std::string& r : Recs(100, 180)) expected.push_back(r);
  EXPECT_EQ(queue->Records(), expected);
}

TEST_F(RecordQueueTest, CertificatesAreVerified) {
  // The TLS handshake then fails before any request is read, so the collector logs no batch and
  // the record stays queued.
  unsetenv("NUV_CA_BUNDLE");  // the testbed's CA is then unknown
  auto queue = MakeQueue();
  queue->Add(Rec(1));
  std::string err;
  bool ok = true;
  err = StderrOf([&] { ok = queue->Flush(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.rfind("Analytics SDK send failed: ", 0), 0u) << err;
  EXPECT_TRUE(collector_->Batches().empty());
  EXPECT_EQ(queue->Records(), std::vector<std::string>{Rec(1)});
}

TEST_F(RecordQueueTest, TransferErrorsFailTheFlush) {
  // Nothing listens there any more.
  const std::vector<std::string> urls = Urls();
  server_.Stop();
  RecordQueue queue(StagingPath(), urls);
  queue.Add(Rec(1));
  std::string err = StderrOf([&] { EXPECT_FALSE(queue.Flush()); });
  EXPECT_EQ(err.rfind("Analytics SDK send failed: ", 0), 0u) << err;
  EXPECT_EQ(queue.Size(), 1u);
}

// Only lines that hold one complete JSON object starting in the first column are kept. A brace
// inside a string does not close the object, and a trailing CR is stripped. Blank, indented,
// stray, doubled and cut lines are dropped. After the load the file is emptied.
TEST_F(RecordQueueTest, StagingFileKeepsOnlyWholeRecordLines) {
  WriteWholeFile(StagingPath(),
                 "{\"a\":1}\n"
                 "\n"
                 "not json\n"
                 "  {\"indented\":1}\n"
                 "{\"c\":\"}\"}\r\n"
                 "}{\n"
                 "{\"d\":{\"e\":[1,2]}}\n"
                 "{\"two\":1}{\"in one\":2}\n"
                 "{\"cut\":{\"x\":1}");  // the writer died inside a nested object
  auto queue = MakeQueue();
  queue->LoadStagingIfPending();
  EXPECT_EQ(queue->Records(),
            (std::vector<std::string>{"{\"a\":1}", "{\"c\":\"}\"}", "{\"d\":{\"e\":[1,2]}}"}));
  EXPECT_EQ(std::filesystem::file_size(StagingPath()), 0u);
  // Loaded once only.
  WriteWholeFile(StagingPath(), "{\"late\":1}\n");
  queue->LoadStagingIfPending();
  EXPECT_EQ(queue->Size(), 3u);
}

// The file holds 0 to 9, and the queue already holds 95 (100 to 194), so 5 slots are free. The
// newest 5 staged records (5 to 9) are placed ahead of the queued ones.
TEST_F(RecordQueueTest, StagingLoadTakesTheNewestThatFitInFront) {
  std::string file;
  for (const std::string& r : Recs(0, 10)) file += r + "\n";
  WriteWholeFile(StagingPath(), file);
  auto queue = MakeQueue();
  for (const std::string& r : Recs(100, 195)) queue->Add(r);
  queue->LoadStagingIfPending();
  std::vector<std::string> expected = Recs(5, 10);
  for (const std::string& r : Recs(100, 195)) expected.push_back(r);
  EXPECT_EQ(queue->Records(), expected);
}

// The tail is read back from the end of the file. Of its 150 whole lines, the newest 100 that fit
// (50 to 149) are taken, and the trailing "{\"cut\":" is dropped. The zero-byte hole never becomes
// a record.
TEST_F(RecordQueueTest, HugeStagingFileIsReadOnlyFromItsEnd) {
  {
    const int fd = open(StagingPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 3 GiB of zero bytes without a line end (sparse), then a few records.
    const off_t hole = off_t{3} << 30;
    ASSERT_EQ(ftruncate(fd, hole), 0);
    // The leading newline closes the zero-byte run, so the first record starts its own line.
    std::string tail = "\n";
    for (const std::string& r : Recs(0, 150)) tail += r + "\n";
    tail += "{\"cut\":";
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), hole), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  auto queue = MakeQueue();
  queue->LoadStagingIfPending();
  EXPECT_EQ(queue->Records(), Recs(50, 150));
  EXPECT_EQ(std::filesystem::file_size(StagingPath()), 0u);
}

TEST_F(RecordQueueTest, ShutdownWritesTheQueueForTheNextRun) {
  {
    auto queue = MakeQueue();
    for (const std::string& r : Recs(0, 3)) queue->Add(r);
    queue->Shutdown();
  }
  // Shutdown writes one record per line in queue order, each ending in '\n'.
  EXPECT_EQ(ReadWholeFile(StagingPath()), Rec(0) + "\n" + Rec(1) + "\n" + Rec(2) + "\n");
  auto next = MakeQueue();
  next->Add(Rec(9));
  ASSERT_TRUE(next->Flush());  // loads the file first, in front of the new record
  EXPECT_EQ(collector_->Records(), (std::vector<std::string>{Rec(0), Rec(1), Rec(2), Rec(9)}));
}

// Both instances load the staging file before either writes to it. Each Shutdown then appends to
// the file rather than replacing it, so the file ends with both records in shutdown order.
TEST_F(RecordQueueTest, TwoInstancesEndingOneAfterTheOtherKeepBothSetsOfRecords) {
  auto first = MakeQueue();
  auto second = MakeQueue();
  first->LoadStagingIfPending();
  second->LoadStagingIfPending();
  first->Add(Rec(1));
  second->Add(Rec(2));
  first->Shutdown();
  second->Shutdown();
  EXPECT_EQ(ReadWholeFile(StagingPath()), Rec(1) + "\n" + Rec(2) + "\n");
}

// What another account (or a careless hand) left under the staging file's name is not ours: its
// records are not loaded, it is not emptied, and the queue's records go to a file made anew,
// never appended to it or written through it.
TEST_F(RecordQueueTest, AStagingFileThatIsNotOursIsNeitherReadNorWrittenThrough) {
  // Planting files owned by root and by another account needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
  struct Case {
    const char* name;
    void (*plant)(const std::string& path, const std::string& rootsFile);
  };
  const Case cases[] = {
      {"a hard link to a root file", other_user::PlantHardLink},
      {"a link to a root file", other_user::PlantLink},
      {"a FIFO", other_user::PlantFifo},
      {"another account's file",
       [](const std::string& path, const std::string&) {
         WriteWholeFile(path, Rec(66) + "\n");
         other_user::Give(path);
       }},
  };
  // This stands for root's file that the links point at. Its single line must survive every case
  // unchanged.
  const std::string rootsFile = StagingPath() + ".roots";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(rootsFile, Rec(77) + "\n");
    std::filesystem::remove(StagingPath());
    c.plant(StagingPath(), rootsFile);
    // The entry's type is kept so the second planting below can be checked to reproduce it.
    const std::filesystem::file_status planted = std::filesystem::symlink_status(StagingPath());
    {
      auto queue = MakeQueue();
      queue->Add(Rec(1));
      queue->Shutdown();
      // Shutdown does not clear the queue in memory.
      EXPECT_EQ(queue->Records(), std::vector<std::string>{Rec(1)});
    }
    EXPECT_EQ(ReadWholeFile(rootsFile), Rec(77) + "\n");
    // After Shutdown the name holds a fresh regular file of the current user with only the queue's
    // record, not the planted content.
    EXPECT_TRUE(nuv::os::IsOwnRegularFile(StagingPath()));
    EXPECT_EQ(ReadWholeFile(StagingPath()), Rec(1) + "\n");
    // Planted again and loaded: nothing of it is taken, and nothing of root's is emptied.
    std::filesystem::remove(StagingPath());
    c.plant(StagingPath(), rootsFile);
    EXPECT_EQ(std::filesystem::symlink_status(StagingPath()).type(), planted.type());
    // Taking from a planted entry yields no records and leaves root's file whole. The checks that
    // follow expect no entry at all under the name afterwards.
    EXPECT_TRUE(analytics_sdk::TakeStagedRecords(StagingPath(), 10).empty());
    EXPECT_EQ(ReadWholeFile(rootsFile), Rec(77) + "\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(StagingPath())));
    std::filesystem::remove(rootsFile);
  }
}

// A run and its fork instance share the staging file: one loads it (reads, then empties it) while
// the other appends what it could not send. Whatever the moments, every appended record is loaded
// exactly once or still in the file; none is emptied away unread.
TEST_F(RecordQueueTest, LoadingWhileAnotherProcessAppendsLosesNoRecord) {
  // A forked child appends 20000 records, one call each, while this process keeps taking. The
  // limit of kRecords + 1 can never cut a take short.
  constexpr int kRecords = 20000;
  const std::string path = StagingPath();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kRecords; ++i)
      if (!analytics_sdk::WriteStagedRecords(path, {Rec(i)})) _exit(1);
    _exit(0);
  }
  std::vector<std::string> taken;
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    // The child's end is checked before taking, so the last take starts after its final append and
    // collects everything left in the file.
    const bool ended = waitpid(child, &status, WNOHANG) == child;
    const std::vector<std::string> some = analytics_sdk::TakeStagedRecords(path, kRecords + 1);
    taken.insert(taken.end(), some.begin(), some.end());
    if (ended) break;
  }
  // A status still at -1 means the deadline passed with the child running, so it is killed and
  // reaped before the exit check.
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Sorting both lists makes the check ignore the order across takes and count only losses and
  // duplicates.
  std::sort(taken.begin(), taken.end());
  std::vector<std::string> all = Recs(0, kRecords);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(taken.size(), all.size());
  EXPECT_TRUE(taken == all) << "records were lost or loaded twice";
}
