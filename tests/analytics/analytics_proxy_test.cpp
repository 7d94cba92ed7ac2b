// Analytics through the desktop's proxy: record batches tunnelled to the collector over https,
// the track report forwarded over http, and a batch that a proxy refuses kept for later.
#include <gtest/gtest.h>

#include "analytics/report_data_store.h"
#include "analytics/sdk/record_queue.h"
#include "collector_env.h"
#include "http/system_proxy.h"
#include "support/patience.h"
#include "testbed/forward_proxy.h"
#include "testbed/platform_side.h"

namespace {

using namespace std::chrono_literals;

// Replaces the system proxy settings with the single variable given, such as https_proxy pointing
// at the test proxy.
void UseProxy(const std::string& variable, const std::string& value) {
  SetSystemProxySettings(ProxySettings(ProxyVariables{{variable, value}}));
}

std::string WithCredentials(const testbed::ForwardProxy& proxy, const std::string& userInfo) {
  // userInfo is placed before the host as given, so it must carry its own '@'. An empty one gives
  // a proxy address without credentials.
  return "http://" + userInfo + "127.0.0.1:" + std::to_string(proxy.Port());
}

class AnalyticsProxyTest : public CollectorTest {
 protected:
  // Clears the system proxy before the collector fixture is torn down, so later tests do not
  // inherit it.
  void TearDown() override {
    SetSystemProxySettings(std::nullopt);
    CollectorTest::TearDown();
  }
  testbed::ForwardProxy proxy_;
};

TEST_F(AnalyticsProxyTest, BatchesGoThroughTheTunnelAndARefusedOneIsKept) {
  // The proxy expects the user stats with the password pw.
  ASSERT_TRUE(proxy_.Start({"stats", "pw"}));
  analytics_sdk::RecordQueue queue(StagingPath(), {Url("127.0.0.1")});

  // No credentials: the proxy refuses the tunnel, nothing arrives, the record stays queued.
  UseProxy("https_proxy", WithCredentials(proxy_, ""));
  queue.Add("{\"n\":1}");
  // Stderr is captured to check that the failed send is reported there.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(queue.Flush());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Analytics SDK send failed"),
            std::string::npos);
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_TRUE(collector_->Batches().empty());
  // The single request the proxy saw is the refused tunnel attempt.
  EXPECT_EQ(proxy_.Requests().size(), 1u);

  UseProxy("https_proxy", WithCredentials(proxy_, "stats:pw@"));
  queue.Add("{\"n\":2}");
  // This flush sends both records in one batch: the one kept from the refused flush and the new
  // one.
  ASSERT_TRUE(queue.Flush());
  EXPECT_EQ(queue.Size(), 0u);
  const std::vector<testbed::AnalyticsBatch> batches = collector_->Batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].decoded) << batches[0].error;
  EXPECT_EQ(collector_->Records(), (std::vector<std::string>{"{\"n\":1}", "{\"n\":2}"}));
  // The one accepted tunnel carried the whole batch to the collector.
  EXPECT_EQ(proxy_.CountPassed("CONNECT", "127.0.0.1"), 1u);
}

TEST(AnalyticsProxyTrackReport, TrackReportIsForwardedByTheProxy) {
  testbed::Server server;
  auto platform = std::make_shared<testbed::PlatformSide>();
  server.AddSide(platform);
  ASSERT_TRUE(server.Start());
  testbed::ForwardProxy proxy;
  ASSERT_TRUE(proxy.Start({"stats", "pw"}));
  UseProxy("http_proxy", WithCredentials(proxy, "stats:pw@"));

  TempDir temp;
  analytics::CommonProperties values;
  // The store's first address is not the test server; the report is expected at the platform
  // address set next.
  ReportDataStore store("http://127.0.0.1:9/", values);
  store.SetPlatformBaseUrl(server.BaseUrl() + "/");
  store.SetReportValue("product_id", std::string("10086"));
  store.SetReportValue("client_sign", std::string("{0F1E-G}"));
  store.SetDownloadStarted(true);
  TrackEnvironment env;
  env.fileVersion = "1.0.0.1";
  env.exeName = "CapturoSetup_10086_v2.run";
  env.localTimeText = "20261211120000";
  env.tempFolder = temp.Path();
  // SendTrackReport returns the documents it sent. One is expected, and the platform must receive
  // that same body.
  const std::vector<std::string> docs = store.SendTrackReport(env);
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_TRUE(platform->WaitForTrackReports(1, Patience(10s)));
  EXPECT_EQ(platform->TrackReports().at(0).body, docs[0]);
  // One POST to the platform passed the http proxy, so the report went through it.
  EXPECT_EQ(proxy.CountPassed("POST", "127.0.0.1"), 1u);
  // This test has no fixture, so it clears the proxy setting itself.
  SetSystemProxySettings(std::nullopt);
}

}  // namespace
