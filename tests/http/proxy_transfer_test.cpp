// Requests through a real forward proxy on loopback: plain http forwarded, https tunnelled with the
// server's certificate still checked, Basic authentication, a proxy that is down, an unusable
// value, and hosts that no_proxy exempts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "http/closed_port.h"
#include "http/curl_request.h"
#include "http/log_capture.h"
#include "http/system_proxy.h"
#include "testbed/forward_proxy.h"
#include "testbed/testbed.h"
#include "xml/utf.h"

namespace {

using namespace std::chrono_literals;

// Only the proxy knows this name (it takes every name for 127.0.0.1): reaching it proves the
// request went through the proxy and was not resolved here.
constexpr char kName[] = "files.proxy.test";

class ProxyTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (testbed::Server* server : {&plain_, &tls_}) {
      testbed::ServerOptions options;
      options.tls = server == &tls_;
      options.certificateNames = {kName};
      server->Canned().Set("GET", "/hello.txt", {200, "hello through the proxy", "text/plain", {}});
      ASSERT_TRUE(server->Start(options));
    }
    setenv("NUV_CA_BUNDLE", tls_.CaBundlePath().c_str(), 1);
  }
  void TearDown() override {
    SetSystemProxySettings(std::nullopt);
    unsetenv("NUV_CA_BUNDLE");
  }
  testbed::Server& ServerFor(const std::string& scheme) { return scheme == "https" ? tls_ : plain_; }
  std::string NamedUrl(const std::string& scheme) {
    return scheme + "://" + kName + ":" + std::to_string(ServerFor(scheme).Port()) + "/hello.txt";
  }
  static void UseProxy(const ProxyVariables& variables) {
    SetSystemProxySettings(ProxySettings(variables));
  }
  static std::string Get(const std::string& url, int& code) {
    code = -1;
    return CurlRequest(kRequestGet, Utf8ToWide(url), {}, false, false, "", code);
  }

  testbed::Server plain_;
  testbed::Server tls_;
  testbed::ForwardProxy proxy_;
};

TEST_F(ProxyTransferTest, HttpAndHttpsGoThroughTheProxyByName) {
  ASSERT_TRUE(proxy_.Start());
  for (const std::string scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    UseProxy({{scheme + "_proxy", proxy_.Url()}});
    int code = -1;
    EXPECT_EQ(Get(NamedUrl(scheme), code), "hello through the proxy");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(proxy_.CountPassed(scheme == "https" ? "CONNECT" : "GET", kName), 1u);
    // The origin saw the name the client asked for, not an address of ours.
    ASSERT_EQ(ServerFor(scheme).Requests().size(), 1u);
    EXPECT_EQ(ServerFor(scheme).Requests()[0].Header("Host"),
              std::string(kName) + ":" + std::to_string(ServerFor(scheme).Port()));
  }
}

TEST_F(ProxyTransferTest, ServerCertificateIsCheckedThroughTheTunnel) {
  ASSERT_TRUE(proxy_.Start());
  UseProxy({{"https_proxy", proxy_.Url()}});
  unsetenv("NUV_CA_BUNDLE");  // the testbed's CA is then unknown: the tunnel must not hide that
  int code = -1;
  EXPECT_EQ(Get(NamedUrl("https"), code), "");
  EXPECT_NE(code, 0);
  EXPECT_EQ(proxy_.CountPassed("CONNECT", kName), 1u);
  EXPECT_TRUE(tls_.Requests().empty());
}

TEST_F(ProxyTransferTest, AuthenticationGivenPassesAndMissingOrWrongIsRefusedWithALogLine) {
  ASSERT_TRUE(proxy_.Start({"agent", "s3cr:t@"}));
  const std::string base = "127.0.0.1:" + std::to_string(proxy_.Port());
  struct Case {
    std::string proxyValue;
    bool passes;
  } cases[] = {
      {"http://agent:s3cr%3At%40@" + base, true},
      {"http://" + base, false},
      {"http://agent:badpass@" + base, false},
  };
  for (const Case& c : cases) {
    for (const std::string scheme : {"http", "https"}) {
      SCOPED_TRACE(scheme + " " + c.proxyValue);
      LogCapture log;
      UseProxy({{scheme + "_proxy", c.proxyValue}});
      int code = -1;
      const std::string body = Get(NamedUrl(scheme), code);
      if (c.passes) {
        EXPECT_EQ(body, "hello through the proxy");
        EXPECT_EQ(code, 0);
        continue;
      }
      EXPECT_EQ(body, "");
      EXPECT_EQ(log.Count("through proxy http://" + base +
                          ": the proxy demands authentication (407)"),
                1)
          << log.Text();
      EXPECT_EQ(log.Text().find("badpass"), std::string::npos);
    }
  }
  // Only the requests with the right credentials arrived.
  EXPECT_EQ(plain_.Requests().size(), 1u);
  EXPECT_EQ(tls_.Requests().size(), 1u);
}

TEST_F(ProxyTransferTest, ProxyThatIsDownFailsTheRequestAndTheLogNamesIt) {
  LogCapture log;
  const std::string proxy = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  UseProxy({{"http_proxy", "http://agent:hidden@" + proxy}});
  int code = -1;
  EXPECT_EQ(Get(NamedUrl("http"), code), "");
  EXPECT_EQ(code, 7);  // CURLE_COULDNT_CONNECT
  EXPECT_EQ(log.Count("through proxy http://" + proxy + " failed"), 1) << log.Text();
  EXPECT_EQ(log.Text().find("hidden"), std::string::npos);
  EXPECT_TRUE(plain_.Requests().empty());
}

TEST_F(ProxyTransferTest, UnusableValueRefusesTheRequestAndExemptHostsGoDirect) {
  ASSERT_TRUE(proxy_.Start());
  const std::string direct = plain_.Url("/hello.txt");  // http://127.0.0.1:PORT/...
  struct Case {
    ProxyVariables variables;
    bool reachesServer;
    size_t throughProxy;
  } cases[] = {
      {{{"http_proxy", "http://127.0.0.1:notaport"}}, false, 0},
      {{{"http_proxy", proxy_.Url()}, {"no_proxy", "localhost,127.0.0.1"}}, true, 0},
      {{{"http_proxy", proxy_.Url()}, {"no_proxy", "127.0.0.0/8"}}, true, 0},
      {{{"http_proxy", "socks5://127.0.0.1:1080"}, {"no_proxy", "127.0.0.1"}}, true, 0},
      {{{"http_proxy", proxy_.Url()}, {"no_proxy", "localhost"}}, true, 1},
  };
  size_t served = 0;
  for (const Case& c : cases) {
    const size_t before = proxy_.Requests().size();
    UseProxy(c.variables);
    int code = -1;
    const std::string body = Get(direct, code);
    EXPECT_EQ(body, c.reachesServer ? "hello through the proxy" : "");
    EXPECT_EQ(code, c.reachesServer ? 0 : 7);
    served += c.reachesServer ? 1 : 0;
    EXPECT_EQ(plain_.Requests().size(), served);
    EXPECT_EQ(proxy_.Requests().size() - before, c.throughProxy);
  }
}

}  // namespace
