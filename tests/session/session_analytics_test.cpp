// The session's analytics: the client initialised with the session's super properties (on every
// record, the first ones included), the start mode in the track report, and the fork instance's
// report of one document per task.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "analytics/analytics_servers.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "platform/registry.h"
#include "session/nuv_mgr.h"
#include "session/session_env.h"
#include "support/patience.h"
#include "testbed/analytics_side.h"
#include "testbed/platform_side.h"
#include "testbed/testbed.h"
#include "xml/utf.h"

namespace {

using namespace std::chrono_literals;
using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A failed parse yields a Json holding null, which tests check with ASSERT_TRUE(json); the length
// is passed, so the text needs no terminator.
Json Parse(const std::string& text) {
  return Json(cJSON_ParseWithLength(text.data(), text.size()), &cJSON_Delete);
}

// A missing member or one that is not a string reads as "", so an absent property and an empty one
// compare alike.
std::string Text(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsString(item) ? item->valuestring : "";
}

// The session's configuration as the start-up and the planning leave it.
void Configure(NuvMgr& mgr) {
  // These values reappear in every record: ProductID "10707" as the number pid, version as pver,
  // Channel as psource and the brand as pbrand.
  mgr.ProductID = u"10707";
  mgr.ProductBrand = u"Veltrin";
  mgr.Channel = u"web";
  mgr.SceneCode = u"scene_9";
  mgr.server.version = u"4.1.0.0";
}

class SessionAnalyticsTest : public SessionEnvTest {
 protected:
  void SetUp() override {
    // Before the sandbox's temporary folder is set: the process's one CA keeps its files in the
    // temporary folder it first sees, which must outlive this test.
    collector_ = std::make_shared<testbed::AnalyticsSide>();
    server_.AddSide(collector_);
    testbed::ServerOptions options;
    options.tls = true;
    ASSERT_TRUE(server_.Start(options));
    SessionEnvTest::SetUp();
    // Set after the base SetUp, so the tracker's HTTPS client trusts the test server's CA; the old
    // value comes back when ca_ is reset in TearDown.
    ca_ = std::make_unique<ScopedEnv>("NUV_CA_BUNDLE", server_.CaBundlePath());
    Configure(mgr_);
  }
  void TearDown() override {
    // The server stops before the CA variable is restored and before the base fixture releases the
    // log and the drives.
    server_.Stop();
    ca_.reset();
    SessionEnvTest::TearDown();
  }
  std::vector<std::string> Urls() const {
    // One collector URL, on loopback at the port the TLS server actually bound.
    return {analytics::CollectorUrl("127.0.0.1", std::to_string(server_.Port()))};
  }

  testbed::Server server_;
  std::shared_ptr<testbed::AnalyticsSide> collector_;
  std::unique_ptr<ScopedEnv> ca_;
  NuvMgr mgr_{nullptr};
};

TEST_F(SessionAnalyticsTest,
       EveryRecordCarriesTheSessionPropertiesAndALanguageChangeReachesLaterOnes) {
  // The tracker keeps its state under the sandbox root, so no run sees another run's queued
  // events.
  analytics::UsageTracker tracker(Root() + "nuv_tracker");
  // Events raised before the client exists are sent the moment it is initialised: the first of
  // them must already carry the session's properties.
  for (int i = 0; i < 6; ++i) tracker.TrackEvent("early_" + std::to_string(i));
  ASSERT_TRUE(mgr_.InitUsageTracker(tracker, Urls(), u"en"));
  // All six early events must arrive from this first initialisation alone, before the language
  // changes.
  ASSERT_TRUE(collector_->WaitForRecords(6, Patience(20s)));

  ASSERT_TRUE(mgr_.InitUsageTracker(tracker, Urls(), u"de"));  // the user picked another language
  tracker.TrackEvent("language_changed");
  ASSERT_TRUE(collector_->WaitForRecords(7, Patience(20s)));
  // Stopped before reading, so no record arrives after the snapshot.
  tracker.Stop();

  const std::vector<std::string> records = collector_->Records();
  ASSERT_EQ(records.size(), 7u);
  // The distinct id must be the client sign stored for the same brand Configure set.
  const std::string sign = WideToUtf8(platform::GetOrCreateClientSign(u"Veltrin"));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i]);
    Json json = Parse(records[i]);
    ASSERT_TRUE(json);
    EXPECT_EQ(Text(json.get(), "distinct_id"), sign);
    const cJSON* props = cJSON_GetObjectItemCaseSensitive(json.get(), "properties");
    EXPECT_EQ(Text(props, "tid"), "UA-Nuv-Web");
    EXPECT_EQ(Text(props, "scene_code"), "scene_9");
    EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(props, "pid")), 10707);
    EXPECT_EQ(Text(props, "pver"), "4.1.0.0");
    EXPECT_EQ(Text(props, "psource"), "web");
    EXPECT_EQ(Text(props, "pbrand"), "Veltrin");
    // Records 0 to 5 were sent under "en"; only record 6, raised after the second init, carries
    // "de".
    EXPECT_EQ(Text(props, "plang"), i < 6 ? "en" : "de");
    const std::string version = Text(props, "downloader_ver");
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  }
  EXPECT_EQ(CountLogged("[INFO] tracker init tid=[UA-Nuv-Web], result=[1]."), 1);
}

// The start mode as the track report sees it.
TEST_F(SessionAnalyticsTest, ForkAndResumedRunsCountAsStartedAndOnlyForkSendsPerTask) {
  // fork and resume are the inputs; the other four are what PublishStartMode must leave in the
  // store.
  struct Case {
    bool fork, resume;
    bool started, multiTask;
    const char* isjoinexp;
    const char* resumedown;
  } cases[] = {
      {false, false, false, false, "", ""},
      {false, true, true, false, "", "1"},
      {true, false, true, true, "1", ""},
      {true, true, true, true, "1", ""},  // a fork instance is never a resumed run
  };
  ReportDataStore& store = GetReportDataStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fork " << c.fork << " resume " << c.resume);
    // The store is shared by every case and test, so each case starts from a cleared store;
    // otherwise a flag set by an earlier case would pass a later one.
    store.SetDownloadStarted(false);
    store.SetMultiTaskMode(false);
    store.SetReportValue("isjoinexp", std::string());
    store.SetReportValue("resumedown", std::string());
    // A fresh manager per case, so only the two flags differ between cases.
    NuvMgr mgr(nullptr);
    mgr.forkMode = c.fork;
    mgr.resumeDownload = c.resume;
    mgr.PublishStartMode();
    EXPECT_EQ(store.DownloadStarted(), c.started);
    EXPECT_EQ(store.Snapshot().multiTask, c.multiTask);
    EXPECT_EQ(store.GetReportValue("isjoinexp"), c.isjoinexp);
    EXPECT_EQ(store.GetReportValue("resumedown"), c.resumedown);
  }
  // Leaves the shared store as the other tests expect to find it.
  store.SetDownloadStarted(false);
  store.SetMultiTaskMode(false);
}

std::string Member(const std::string& document, const char* name) {
  Json json = Parse(document);
  // A document that does not parse never equals a product id, so it is filtered out below.
  return json ? Text(json.get(), name) : "<not JSON>";
}

TEST_F(SessionAnalyticsTest, AForkInstancesReportIsOneDocumentPerTask) {
  testbed::Server platformServer;
  auto platform = std::make_shared<testbed::PlatformSide>();
  platformServer.AddSide(platform);
  ASSERT_TRUE(platformServer.Start());
  ReportDataStore& store = GetReportDataStore();
  store.SetPlatformBaseUrl(platformServer.BaseUrl() + "/");
  store.SetReportValue("client_sign", std::string("{SIGN}"));
  store.SetTrackId("visitor-fork");

  NuvMgr mgr(nullptr);
  mgr.forkMode = true;
  // Published before the tasks exist; this sets isjoinexp "1" and multi-task mode, which every
  // per-task document below must carry.
  mgr.PublishStartMode();
  for (int32_t id : {30041, 30042}) {
    auto task = std::make_unique<NuvTask>();
    task->id = id;
    task->type = kTaskDependent;
    task->SetMd5List(u"0123456789abcdef0123456789abcdef");
    task->downloadStart = 100;
    task->downloadEnd = 110;
    mgr.tasks.push_back(std::move(task));
  }
  // Task 30041 succeeds at both steps and is expected as downstate "1000" and installstate "2000".
  mgr.tasks[0]->downloadState = kStateSucceeded;
  mgr.tasks[0]->installState = kStateSucceeded;
  // Task 30042 fails with code 7, expected as downstate "1007"; its two retries show in the
  // snapshot's count.
  mgr.tasks[1]->downloadState = kStateFailed;
  mgr.tasks[1]->downloadCode = 7;
  mgr.tasks[1]->downloadRetries = 2;

  ASSERT_TRUE(mgr.SessionSummary());
  // The flags are cleared right after sending so a failed assertion below cannot leave them set
  // for other tests.
  const std::vector<std::string> documents = store.SendTrackReport();
  store.SetDownloadStarted(false);
  store.SetMultiTaskMode(false);
  // Waits for as many reports as the store says it sent, whatever that number is.
  ASSERT_TRUE(platform->WaitForTrackReports(documents.size(), Patience(10s)));
  platformServer.Stop();

  std::vector<std::string> ours;
  // The report may hold documents other than the per-task ones, so only those naming one of the
  // two tasks are checked.
  for (const std::string& d : documents)
    if (Member(d, "product_id") == "30041" || Member(d, "product_id") == "30042") ours.push_back(d);
  ASSERT_EQ(ours.size(), 2u);
  EXPECT_EQ(Member(ours[0], "product_id"), "30041");
  EXPECT_EQ(Member(ours[0], "startupproduct"), "30041");
  EXPECT_EQ(Member(ours[0], "serverxmlmd5"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Member(ours[0], "downstate"), "1000");
  EXPECT_EQ(Member(ours[0], "installstate"), "2000");
  EXPECT_EQ(Member(ours[1], "product_id"), "30042");
  EXPECT_EQ(Member(ours[1], "downstate"), "1007");
  for (const std::string& d : ours) {
    EXPECT_EQ(Member(d, "nuvtrackid"), "visitor-fork");
    EXPECT_EQ(Member(d, "isjoinexp"), "1");
    EXPECT_EQ(Member(d, "bindtasks"), "");
  }
  EXPECT_EQ(platform->TrackReports().size(), documents.size());
  EXPECT_EQ(store.Snapshot().tasks.at(30042).count, 3);  // the first download and two retries
  EXPECT_EQ(store.Snapshot().tasks.at(30042).downloadFailure, 7);
}

}  // namespace
