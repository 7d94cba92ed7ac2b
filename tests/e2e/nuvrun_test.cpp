// The program's console twin as a process of its own against the cloud: its analytics client,
// its track report with the visitor, and the fork instance it starts (itself again), whose report
// has one document per task.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "log/log_folder.h"
#include "platform/os/process.h"
#include "support/patience.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kPid = "30011";
constexpr const char* kForkPid = "20002";
constexpr const char* kVisitor = "visitor-nuvrun";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class NuvrunTest : public E2eRunTest {
 protected:
  void SetUp() override {
    E2eRunTest::SetUp();
    std::filesystem::create_directories(Root() + "lock");
    lockDir_ = std::make_unique<ScopedEnv>("NUV_LOCK_DIR", Root() + "lock");
  }
  void TearDown() override {
    if (HasFailure())
      for (const char* name : {"vtNUV.log", "vtForkNUV.log"})
        std::fprintf(stderr, "--- %s\n%s\n", name,
                     ReadWholeFile(DefaultLogFolder() + name).c_str());
    lockDir_.reset();
    E2eRunTest::TearDown();
  }

  // The records the two processes sent (not this test program's own).
  std::vector<std::string> ProgramRecords() const {
    std::vector<std::string> out;
    for (const std::string& r : Cloud().collector->Records())
      if (!Has(r, "\"distinct_id\":\"e2e-distinct-id\"")) out.push_back(r);
    return out;
  }

  std::unique_ptr<ScopedEnv> lockDir_;
};

TEST_F(NuvrunTest, ARunReportsEveryEventWithTheSessionAndTheForkReportsPerTask) {
  const std::string url = ServePackage("capturo-30011.run", SetupSettings("Capturo"));
  const std::string md5 = Served("capturo-30011.run").md5;
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url>" + url + "</download_url><md5>" +
                         md5 + "</md5><download_url_x64>" + url + "</download_url_x64><md5_64>" +
                         md5 + "</md5_64>");
  UseProduct(
      {kPid,
       url,
       {{kForkPid, "Motif", ServePackage("motif.run", SetupSettings("Motif")), "false", "1"}}});
  Cloud().platform->SetVisitorReply(kPid,
                                    std::string("{\"code\":0,\"data\":\"") + kVisitor + "\"}");
  // The program reads the endpoint table that names the cloud, its HTTPS collectors included.
  WriteWholeFile(Root() + "res/endpoints.xml", CloudEndpointDocument());

  nuv::os::SpawnOptions options;
  options.nullStdio = true;
  const nuv::os::SpawnResult run =
      nuv::os::Spawn({NUVRUN_PATH, "--folder", InstallFolder(), "--lang", "en"}, options);
  ASSERT_GT(run.pid, 0);
  ASSERT_EQ(nuv::os::WaitForExitWithin(run.pid, 120s), std::optional<int>(0));

  // Two reports: the run's, and the fork instance's one document for its one task.
  ASSERT_TRUE(Cloud().platform->WaitForTrackReports(2, 120s));
  const std::string forkLog = DefaultLogFolder() + "vtForkNUV.log";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!Has(ReadWholeFile(forkLog), "[INFO] exit!") &&
         std::chrono::steady_clock::now() < deadline)
    Cloud().platform->WaitForTrackReports(3, 200ms);  // a file has no condition to wait on
  ASSERT_TRUE(Has(ReadWholeFile(forkLog), "[INFO] exit!"));
  const std::vector<testbed::TrackReportRecord> reports = Cloud().platform->TrackReports();
  ASSERT_EQ(reports.size(), 2u);
  int runReports = 0, forkReports = 0;
  for (const testbed::TrackReportRecord& r : reports) {
    SCOPED_TRACE(r.body);
    EXPECT_TRUE(Has(r.body, std::string("\"nuvtrackid\":\"") + kVisitor + "\""));
    if (Has(r.body, std::string("\"product_id\":\"") + kPid + "\"")) {
      ++runReports;
    } else if (Has(r.body, std::string("\"product_id\":\"") + kForkPid + "\"")) {
      ++forkReports;
      EXPECT_TRUE(Has(r.body, "\"isjoinexp\":\"1\""));
      EXPECT_TRUE(Has(r.body, "\"bindtasks\":\"\""));
      EXPECT_TRUE(Has(r.body, "\"installstate\":\"2000\""));
    }
  }
  EXPECT_EQ(runReports, 1);
  EXPECT_EQ(forkReports, 1);

  // Both processes sent their events before they ended, each with the session's properties.
  const std::vector<std::string> records = ProgramRecords();
  int configs = 0;
  for (const std::string& r : records) {
    SCOPED_TRACE(r);
    configs += Has(r, "\"event\":\"downloader_config\"");
    for (const char* part :
         {"\"downloader_ver\":\"", "\"scene_code\":\"e2e_scene\"", "\"pid\":30011", "\"pver\":\"",
          "\"psource\":\"e2e\"", "\"pbrand\":\"Veltrin\"", "\"plang\":\"en\"",
          "\"tid\":\"UA-Nuv-Web\""})
      EXPECT_TRUE(Has(r, part)) << part;
  }
  EXPECT_EQ(configs, 2);
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& r) {
    return Has(r, "\"event\":\"downloader_download\"") && Has(r, "\"pver\":\"2.0.0.0\"");
  }));
}

// Two starts of the program at the same moment, as a double click does: the instance lock lets
// exactly one of them run the session; the other stops at the start-up, before it plans,
// downloads or installs anything, and says why.
TEST_F(NuvrunTest, TwoStartsAtTheSameMomentRunOneSession) {
  // The refused start brings the window of the product's name to the front, found among the
  // window sockets of the whole machine: the name is this process's own, so that the windows of
  // other test programs running beside this one are left alone.
  productName_ = "Capturo-" + std::to_string(getpid());
  const std::string url = ServePackage("capturo-30011.run", SetupSettings("Capturo"));
  const std::string md5 = Served("capturo-30011.run").md5;
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + md5 + "</md5_64>");
  UseProduct({kPid, url, {}});
  WriteWholeFile(Root() + "res/endpoints.xml", CloudEndpointDocument());

  nuv::os::SpawnOptions options;
  options.nullStdio = true;
  const std::vector<std::string> argv = {NUVRUN_PATH, "--folder", InstallFolder(), "--lang", "en"};
  const nuv::os::SpawnResult first = nuv::os::Spawn(argv, options);
  const nuv::os::SpawnResult second = nuv::os::Spawn(argv, options);
  ASSERT_GT(first.pid, 0);
  ASSERT_GT(second.pid, 0);
  std::vector<std::optional<int>> codes = {nuv::os::WaitForExitWithin(first.pid, 120s),
                                           nuv::os::WaitForExitWithin(second.pid, 120s)};
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::optional<int>>{0, 255}));

  const std::string log = ReadWholeFile(DefaultLogFolder() + "vtNUV.log");
  size_t refusals = 0;
  for (size_t at = log.find("[WARN] Already exist PreInstance."); at != std::string::npos;
       at = log.find("[WARN] Already exist PreInstance.", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 1u);
  // One session: both processes have ended, and only one of them reported a run.
  ASSERT_TRUE(Cloud().platform->WaitForTrackReports(1, Patience(30s)));
  EXPECT_EQ(Cloud().platform->TrackReports().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(InstallFolder() + "Veltrin/" + productName_ + "/Capturo"));
}

}  // namespace
