// The engine through a forward proxy: packages fetched by host name with several ranged
// connections (no addresses of our own, no HTTP DNS), their MD5 matched; a proxy that is down
// ends the task like an unreachable server, with a log line naming the proxy.
#include <gtest/gtest.h>

#include <set>

#include "engine/file_digest.h"
#include "engine_fixture.h"
#include "http/http_dns.h"
#include "http/system_proxy.h"
#include "testbed/forward_proxy.h"
#include "../http/closed_port.h"
#include "../http/log_capture.h"

using namespace enginetest;
using std::chrono::seconds;

namespace {

// Known only to the proxy, which takes every name for 127.0.0.1.
constexpr char kName[] = "packages.proxy.test";

class EngineProxyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ns_NUK::SetHostResolver(nullptr);  // the real resolution, which a proxy must switch off
    savedDns_ = GetHttpDnsConfig();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetSystemProxySettings(std::nullopt);
    SetHttpDnsConfig(savedDns_);
    unsetenv("NUV_CA_BUNDLE");
  }
  HttpDnsConfig savedDns_;
};

TEST_F(EngineProxyTest, PackagesComeThroughTheProxyByNameInRangesWithTheirMd5) {
  struct Case {
    const char* scheme;
    int64_t size;
  } cases[] = {{"http", int64_t{64} << 20}, {"https", int64_t{6} << 20}};
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    const bool tls = std::string(c.scheme) == "https";
    testbed::Server server;
    testbed::ServerOptions options;
    options.tls = tls;
    options.certificateNames = {kName};
    const auto info = server.Packages().AddGenerated("/p/big.bin", c.size);
    ASSERT_TRUE(server.Start(options));
    if (tls) setenv("NUV_CA_BUNDLE", server.CaBundlePath().c_str(), 1);
    // HTTP DNS answers from the testbed here, so a lookup would be seen.
    SetHttpDnsConfig({server.BaseUrl(), server.BaseUrl(), "186420", "ak", "secret"});
    testbed::ForwardProxy proxy;
    ASSERT_TRUE(proxy.Start({"fetcher", "pw"}));
    const std::string proxyUrl = "http://fetcher:pw@127.0.0.1:" + std::to_string(proxy.Port());
    SetSystemProxySettings(ProxySettings(ProxyVariables{{std::string(c.scheme) + "_proxy", proxyUrl}}));

    const std::string url = std::string(c.scheme) + "://" + kName + ":" +
                            std::to_string(server.Port()) + "/p/big.bin";
    ASSERT_EQ(Add(url, dir_.File(c.scheme), id, info.md5), id);
    ASSERT_TRUE(recorder_.WaitFinished(id, seconds(300)));
    EXPECT_EQ(recorder_.Result(id), 0);
    EXPECT_EQ(ns_NUK::FileMd5(dir_.File(std::string(c.scheme) + "/big.bin")), Upper(info.md5));
    ++id;

    // Several ranged connections, every one through the proxy under the package's name.
    std::set<std::string> ranges;
    for (const testbed::RecordedRequest& r : server.Requests()) {
      EXPECT_EQ(r.path, "/p/big.bin");
      EXPECT_EQ(r.Header("Host"), std::string(kName) + ":" + std::to_string(server.Port()));
      if (!r.Header("Range").empty()) ranges.insert(r.Header("Range"));
    }
    EXPECT_GE(ranges.size(), 2u);
    const size_t proxied = proxy.CountPassed(tls ? "CONNECT" : "", kName);
    EXPECT_GE(proxied, tls ? 2u : server.Requests().size());
    for (const testbed::ProxiedRequest& r : proxy.Requests()) EXPECT_TRUE(r.authorized);
  }
}

TEST_F(EngineProxyTest, ProxyThatIsDownEndsTheTaskLikeAnUnreachableServer) {
  LogCapture log;
  const std::string proxy = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  SetSystemProxySettings(ProxySettings(ProxyVariables{{"http_proxy", "http://fetcher:pw@" + proxy}}));
  ASSERT_EQ(Add(std::string("http://") + kName + "/p/big.bin", dir_.File("down"), 50,
                std::string(32, '0')),
            50);
  ASSERT_TRUE(recorder_.WaitFinished(50, seconds(120)));
  EXPECT_EQ(recorder_.Result(50), ns_NUK::kResultNoSize);  // the size query could not be made
  EXPECT_GE(log.Count("through proxy http://" + proxy + " failed: Couldn't connect to server"), 1)
      << log.Text();
  EXPECT_GE(log.Count("host=[packages.proxy.test] not resolved, connections go through proxy"),
            1);
  EXPECT_EQ(log.Text().find(":pw"), std::string::npos);
}

}  // namespace
