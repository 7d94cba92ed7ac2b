// The web views take the proxy the program resolved, under real WebKit views. The views' web
// context takes its proxy once, at the first view, so one set of values serves this whole process:
// an http proxy that demands Basic credentials (given in its URL), an https value that cannot be
// used, and 127.0.0.1 exempted. The values are handed to the program directly and the environment
// names no proxy, so a load that reaches the proxy was routed there by the views' own settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/log_capture.h"
#include "http/system_proxy.h"
#include "testbed/forward_proxy.h"
#include "testbed/testbed.h"
#include "support/glib_pump.h"
#include "web_view_fixture.h"

namespace {

using namespace std::chrono_literals;

// Only the proxy knows this name (it takes every name for 127.0.0.1).
constexpr char kName[] = "banner.proxy.test";

class BrowserProxyGtkTest : public WebViewFixture {
 protected:
  static void SetUpTestSuite() {
    WebViewFixture::SetUpTestSuite();
    for (const std::string& name : ProxyVariableNames()) unsetenv(name.c_str());
    server_ = new testbed::Server;
    server_->Canned().Set("GET", "/page",
                          {200, "<!doctype html><p>banner</p>", "text/html; charset=utf-8", {}});
    proxy_ = new testbed::ForwardProxy;
    if (!server_->Start() || !proxy_->Start({"agent", "s3cr:t@"})) return;
    SetSystemProxySettings(ProxySettings(ProxyVariables{
        {"http_proxy", "http://agent:s3cr%3At%40@127.0.0.1:" + std::to_string(proxy_->Port())},
        {"https_proxy", "http://127.0.0.1:notaport"},
        {"no_proxy", "127.0.0.1"}}));
  }
  static void TearDownTestSuite() {
    WebViewFixture::TearDownTestSuite();
    delete proxy_;
    delete server_;
    SetSystemProxySettings(std::nullopt);
  }
  void SetUp() override {
    WebViewFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(server_->Running());
    ASSERT_GT(proxy_->Port(), 0);
  }

  static std::string PageAt(const std::string& scheme, const std::string& host,
                            const std::string& path = "/page") {
    return scheme + "://" + host + ":" + std::to_string(server_->Port()) + path;
  }

  static testbed::Server* server_;
  static testbed::ForwardProxy* proxy_;
};

testbed::Server* BrowserProxyGtkTest::server_ = nullptr;
testbed::ForwardProxy* BrowserProxyGtkTest::proxy_ = nullptr;

TEST_F(BrowserProxyGtkTest, EachPageTakesTheRouteTheProxyValuesGive) {
  enum Route { kThroughProxy, kDirect, kRefused };
  struct Row {
    std::string url;
    Route route;
  };
  const std::vector<Row> rows = {
      {PageAt("http", kName), kThroughProxy},
      // An exemption by address does not cover a name, whatever the name resolves to.
      {PageAt("http", "localhost"), kThroughProxy},
      {PageAt("http", "127.0.0.1"), kDirect},
      // A direct connection here would reach the testbed (as a malformed request): the page
      // must be refused before anything is sent, not quietly loaded without the user's proxy.
      {PageAt("https", "localhost"), kRefused},
  };
  BrowserEventRecorder r;
  CWebBrowserExUI& view = MakeView(&r);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    LogCapture log;
    const size_t proxiedBefore = proxy_->Requests().size();
    const size_t servedBefore = server_->Requests().size();
    ASSERT_TRUE(Load(view, r, row.url)) << ::testing::PrintToString(r.events);
    const std::vector<testbed::ProxiedRequest> proxied = proxy_->Requests();
    const std::vector<testbed::RecordedRequest> served = server_->Requests();
    std::vector<testbed::ProxiedRequest> passed;
    for (size_t i = proxiedBefore; i < proxied.size(); ++i)
      if (proxied[i].authorized) passed.push_back(proxied[i]);
    switch (row.route) {
      case kThroughProxy:
        EXPECT_EQ(r.events, std::vector<std::string>{"complete " + row.url});
        ASSERT_EQ(passed.size(), 1u);
        EXPECT_EQ(passed[0].method, "GET");
        EXPECT_EQ(passed[0].target, row.url);
        ASSERT_EQ(served.size(), servedBefore + 1);
        EXPECT_EQ(served.back().status, 200);
        break;
      case kDirect:
        EXPECT_EQ(r.events, std::vector<std::string>{"complete " + row.url});
        EXPECT_EQ(proxied.size(), proxiedBefore);
        ASSERT_EQ(served.size(), servedBefore + 1);
        EXPECT_EQ(served.back().path, "/page");
        break;
      case kRefused:
        EXPECT_EQ(r.events, (std::vector<std::string>{"error " + row.url, "complete " + row.url}));
        EXPECT_EQ(proxied.size(), proxiedBefore);
        EXPECT_EQ(served.size(), servedBefore);
        EXPECT_EQ(log.Count("refused url=[" + row.url + "]: https_proxy="), 1) << log.Text();
        break;
    }
  }
}

TEST_F(BrowserProxyGtkTest, APageLoadsNothingOfASchemeWhoseProxyValueIsUnusable) {
  // A page that came through the proxy asks for an image over https; the page reports when the
  // image has failed, and by then a direct connection would have reached the testbed.
  server_->Canned().Set("GET", "/with-picture",
                        {200,
                         "<!doctype html><img src=\"" + PageAt("https", "localhost", "/picture") +
                             "\" onerror=\"fetch('/picture-failed', {method: 'POST'})\">",
                         "text/html; charset=utf-8",
                         {}});
  server_->Canned().Set("POST", "/picture-failed", {200, "", "text/plain", {}});
  const size_t servedBefore = server_->Requests().size();
  BrowserEventRecorder r;
  CWebBrowserExUI& view = MakeView(&r);
  ASSERT_TRUE(Load(view, r, PageAt("http", kName, "/with-picture")));
  ASSERT_TRUE(PumpGlib(
      [&] {
        for (const testbed::RecordedRequest& q : server_->Requests())
          if (q.path == "/picture-failed") return true;
        return false;
      },
      20s));
  const std::vector<testbed::RecordedRequest> served = server_->Requests();
  for (size_t i = servedBefore; i < served.size(); ++i)
    EXPECT_TRUE(served[i].path == "/with-picture" || served[i].path == "/picture-failed")
        << "reached the testbed: [" << served[i].method << " " << served[i].path << "]";
  EXPECT_EQ(proxy_->CountPassed("CONNECT"), 0u);
}

// Run in a process of its own: the views' session keeps to a proxy that refused its credentials
// (later challenges of that proxy are not asked again), which would fail the loads above.
TEST_F(BrowserProxyGtkTest, RefusedCredentialsEndTheLoadAsAFailure) {
  proxy_->SetCredentials({"agent", "changed"});
  LogCapture log;
  BrowserEventRecorder r;
  CWebBrowserExUI& view = MakeView(&r);
  const size_t servedBefore = server_->Requests().size();
  const std::string url = PageAt("http", kName);
  ASSERT_TRUE(Load(view, r, url)) << ::testing::PrintToString(r.events) << log.Text();
  EXPECT_EQ(r.events, (std::vector<std::string>{"error " + url, "complete " + url}));
  EXPECT_EQ(server_->Requests().size(), servedBefore);
  EXPECT_EQ(log.Count("navigate error, url=[" + url + "], status=[407]"), 1) << log.Text();
  EXPECT_EQ(log.Count("proxy 127.0.0.1:" + std::to_string(proxy_->Port()) +
                      " demands authentication and refused its credentials"),
            1)
      << log.Text();
  EXPECT_EQ(log.Text().find("s3cr"), std::string::npos);
}

}  // namespace
