// How proxy variables and no_proxy lists decide the route of a URL (values only, no network).
#include "http/proxy_settings.h"

#include <gtest/gtest.h>

namespace {

std::string Route(const ProxySettings& settings, const std::string& url) {
  const ProxyChoice choice = settings.ForUrl(url);
  switch (choice.kind) {
    case ProxyChoice::kProxy:
      return choice.proxy.Display();
    case ProxyChoice::kUnusable:
      return "unusable";
    default:
      return "direct";
  }
}

TEST(ProxySettingsTest, VariablesAndExemptionsDecideEachUrlsRoute) {
  struct Case {
    ProxyVariables variables;
    const char* url;
    const char* route;
  } cases[] = {
      // Scheme picks the variable; lower case before upper case; all_proxy last.
      {{{"http_proxy", "http://p1:3128"}}, "http://a.example.com/x", "http://p1:3128"},
      {{{"http_proxy", "http://p1:3128"}}, "https://a.example.com/x", "direct"},
      {{{"https_proxy", "p2:8443"}}, "https://a.example.com/x", "http://p2:8443"},
      {{{"http_proxy", "http://low:1"}, {"HTTP_PROXY", "http://up:2"}}, "http://h/", "http://low:1"},
      {{{"http_proxy", " "}, {"HTTP_PROXY", "http://up:2"}}, "http://h/", "http://up:2"},
      {{{"HTTPS_PROXY", "http://up:2"}}, "https://h/", "http://up:2"},
      {{{"all_proxy", "http://all:3"}}, "https://h/", "http://all:3"},
      {{{"all_proxy", "http://all:3"}, {"https_proxy", "http://s:4"}}, "https://h/", "http://s:4"},
      // Default ports of the proxy address.
      {{{"http_proxy", "http://p"}}, "http://h/", "http://p:80"},
      {{{"http_proxy", "https://p"}}, "http://h/", "https://p:443"},
      {{{"http_proxy", "HTTP://[::1]:8080/"}}, "http://h/", "http://[::1]:8080"},
      // no_proxy: domains with and without the leading dot, names, addresses, blocks, ports, *.
      {{{"http_proxy", "p:1"}, {"no_proxy", ".example.com"}}, "http://a.example.com/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", ".example.com"}}, "http://example.com/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "example.com"}}, "http://a.b.example.com/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "*.example.com"}}, "http://A.Example.COM./", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "example.com"}}, "http://badexample.com/", "http://p:1"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "localhost"}}, "http://localhost:8080/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "localhost"}}, "http://127.0.0.1/", "http://p:1"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "127.0.0.1"}}, "http://127.0.0.1:99/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "127.0.0.1"}}, "http://127.0.0.2/", "http://p:1"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/8"}}, "http://10.20.30.40/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/8"}}, "http://11.0.0.1/", "http://p:1"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "::1"}}, "http://[::1]:80/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "[::1]:8080"}}, "http://[::1]/", "http://p:1"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "h.test:8080"}}, "http://h.test:8080/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "h.test:8080"}}, "http://h.test/", "http://p:1"},
      {{{"https_proxy", "p:1"}, {"no_proxy", "h.test:443"}}, "https://h.test/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "*"}}, "http://anything/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "a.test, b.test\tc.test"}}, "http://c.test/", "direct"},
      {{{"http_proxy", "p:1"}, {"NO_PROXY", "a.test"}}, "http://a.test/", "direct"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "a.test"}, {"NO_PROXY", "b.test"}}, "http://b.test/",
       "http://p:1"},
      // A user's credentials don't change the route; the URL's own userinfo is no host.
      {{{"http_proxy", "http://u:p%40ss@p:1"}}, "http://user@h.test/", "http://p:1"},
      // Malformed values: requests that need them are refused, exempt hosts still go direct.
      {{{"http_proxy", "socks5://p:1080"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://p:99999"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://p:abc"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://:8080"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://p:1/path"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://p q:1"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://@p:1"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://[::1:1"}}, "http://h/", "unusable"},
      {{{"http_proxy", "http://p:1/path"}}, "https://h/", "direct"},
      {{{"http_proxy", "socks5://p:1080"}, {"no_proxy", "h"}}, "http://h/", "direct"},
      // A malformed no_proxy entry is ignored: the host goes through the proxy.
      {{{"http_proxy", "p:1"}, {"no_proxy", "exa mple/com,h@x"}}, "http://h@x/", "http://p:1"},
      {{{"http_proxy", "p:1"}, {"no_proxy", "10.0.0.0/40"}}, "http://10.0.0.1/", "http://p:1"},
      // Nothing set: direct; other schemes are never proxied.
      {{}, "http://h/", "direct"},
      {{{"http_proxy", "p:1"}}, "ftp://h/", "direct"},
  };
  for (const Case& c : cases) {
    std::string vars;
    for (const auto& [name, value] : c.variables) vars += name + "=" + value + " ";
    EXPECT_EQ(Route(ProxySettings(c.variables), c.url), c.route) << vars << "url " << c.url;
  }
}

TEST(ProxySettingsTest, CredentialsAreDecodedAndNeverShown) {
  ProxyAddress address;
  std::string problem;
  ASSERT_TRUE(ParseProxyAddress("http://us%3Aer:p%40ss:w@proxy.test:3128", address, problem));
  EXPECT_EQ(address.user, "us:er");
  EXPECT_EQ(address.password, "p@ss:w");
  EXPECT_EQ(address.Display(), "http://proxy.test:3128");

  // A malformed value is quoted in its message with the credentials masked.
  ProxySettings settings(ProxyVariables{{"https_proxy", "http://me:secret@proxy.test:port"}});
  const std::vector<std::string> problems = settings.Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("https_proxy=\"http://****@proxy.test:port\""), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[0].find("port"), std::string::npos);
  EXPECT_EQ(problems[0].find("secret"), std::string::npos);
  EXPECT_EQ(settings.Summary().find("secret"), std::string::npos);
}

// Wherever the user part ends (the last '@' before the host), the password never shows, whatever
// else the value holds: a "://" after it, no scheme, a '/' or '@' in the password, a line break.
TEST(ProxySettingsTest, MalformedValuesNeverShowTheirPasswordNorBreakTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"user:secret@host:8080/x://y", "****@host:8080/x://y"},
      {"http://user:secret@host:8080/x://y", "http://****@host:8080/x://y"},
      {"user:se/cret@host:8080", "****@host:8080"},
      {"socks5://user:secret@host", "socks5://****@host"},
      {"user:sec@ret@host:1/x", "****@host:1/x"},
      {"http://host/p@th", "http://****@th"},
      {"user:secret@host\n:1", "****@host\\n:1"},
  };
  for (const auto& [value, quoted] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(MaskCredentials(value), quoted);
    const ProxySettings settings(ProxyVariables{{"http_proxy", value}});
    const std::vector<std::string> problems = settings.Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].find("secret"), std::string::npos) << problems[0];
    EXPECT_EQ(problems[0].find("sec@"), std::string::npos) << problems[0];
    EXPECT_EQ(problems[0].find('\n'), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("http_proxy=\"" + quoted + "\""), std::string::npos) << problems[0];
  }
}

TEST(ProxySettingsTest, ExemptionsAreHandedOnNormalisedAndBadEntriesReported) {
  ProxySettings settings(ProxyVariables{
      {"http_proxy", "p:1"}, {"no_proxy", "*.A.test, .b.test,10.0.0.0/8,[::1]:81,c.test:8080,x/y"}});
  EXPECT_EQ(settings.Exemptions().Entries(),
            (std::vector<std::string>{"a.test", "b.test", "10.0.0.0/8", "[::1]:81",
                                      "c.test:8080"}));
  ASSERT_EQ(settings.Problems().size(), 1u);
  EXPECT_NE(settings.Problems()[0].find("\"x/y\""), std::string::npos);
}

}  // namespace
