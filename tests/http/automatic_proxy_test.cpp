// The automatic configuration: a PAC script (served by the testbed) names the proxy for one host
// and DIRECT for the rest; libproxy runs it, and requests follow its answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "http/curl_request.h"
#include "http/system_proxy.h"
#include "testbed/forward_proxy.h"
#include "testbed/testbed.h"
#include "xml/utf.h"

namespace {

TEST(AutomaticProxy, PacScriptChoosesTheProxyPerHost) {
  testbed::Server server;
  testbed::ForwardProxy proxy;
  ASSERT_TRUE(proxy.Start());
  const std::string pac =
      "function FindProxyForURL(url, host) {\n"
      "  if (host == 'via.proxy.test') return 'PROXY 127.0.0.1:" + std::to_string(proxy.Port()) +
      "; DIRECT';\n  return 'DIRECT';\n}\n";
  server.Canned().Set("GET", "/proxy.pac", {200, pac, "application/x-ns-proxy-autoconfig", {}});
  server.Canned().Set("GET", "/hello.txt", {200, "hello", "text/plain", {}});
  ASSERT_TRUE(server.Start());
  // libproxy's own way to be given a PAC address without a desktop around it.
  setenv("_PX_DEBUG_PACURL", server.Url("/proxy.pac").c_str(), 1);
  SetSystemProxySettings(ProxySettings(), /*automatic=*/true);

  const std::string port = std::to_string(server.Port());
  int code = -1;
  EXPECT_EQ(CurlRequest(kRequestGet, Utf8ToWide("http://via.proxy.test:" + port + "/hello.txt"), {},
                        false, false, "", code),
            "hello");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(proxy.CountPassed("GET", "via.proxy.test"), 1u);

  EXPECT_EQ(CurlRequest(kRequestGet, Utf8ToWide(server.Url("/hello.txt")), {}, false, false, "",
                        code),
            "hello");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(proxy.Requests().size(), 1u);  // the second one went direct
  unsetenv("_PX_DEBUG_PACURL");
  SetSystemProxySettings(std::nullopt);
}

}  // namespace
