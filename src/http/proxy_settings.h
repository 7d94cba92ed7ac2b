// Which proxy a request takes: proxy addresses and no_proxy lists as users write them, and the
// choice for one URL. Values only; system_proxy.h says where they come from and applies them.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ProxyAddress {
  std::string scheme;  // "http" or "https" (TLS to the proxy itself)
  std::string host;    // a name, a dotted IPv4 address or a bracketed IPv6 address
  int port = 0;
  std::string user;  // percent-decoded; empty when none is given
  std::string password;
  // "scheme://host:port": what libcurl and WebKit are told, and what logs and messages show.
  // Credentials are never part of it.
  std::string Display() const;
};

// "[http|https://][user[:password]@]host[:port][/]"; no scheme means http, no port 80 for http
// and 443 for https. Any other scheme, a path, a bad port or host is refused with the reason.
bool ParseProxyAddress(const std::string& text, ProxyAddress& out, std::string& problem);

// The text with everything between a leading scheme and the last '@' masked, so a malformed value
// can be quoted in a message without its password, and its control characters escaped.
std::string MaskCredentials(const std::string& text);

// A no_proxy list: entries separated by commas or white space, each "*" (every host), a domain
// ("example.com", ".example.com" and "*.example.com" all mean the domain and every name below
// it), an IPv4 or IPv6 address, or an address block ("10.0.0.0/8"), each optionally with ":port"
// ("[::1]:8080" for IPv6). Names are not resolved: an address entry only matches a URL written
// with that address. An entry of any other form is ignored (the request then goes through the
// proxy), and reported.
class NoProxyList {
 public:
  NoProxyList() = default;
  explicit NoProxyList(const std::string& text);
  // host as in the URL (brackets of IPv6 optional), port the URL's effective port.
  bool Exempts(const std::string& host, int port) const;
  bool ExemptsAll() const { return all_; }
  // The entries in use, normalised ("example.com", "10.0.0.0/8", "example.com:8080").
  std::vector<std::string> Entries() const;
  const std::vector<std::string>& Ignored() const { return ignored_; }

 private:
  struct Entry {
    std::string name;    // lower case, no leading or trailing dot; empty for an address entry
    unsigned char address[16] = {};
    int family = 0;      // AF_INET or AF_INET6 for an address entry
    int prefixBits = 0;  // bits that must match
    bool block = false;  // written with "/bits"
    int port = 0;        // 0: any port
  };
  bool all_ = false;
  std::vector<Entry> entries_;
  std::vector<std::string> ignored_;
};

struct ProxyChoice {
  enum Kind { kDirect, kProxy, kUnusable };
  Kind kind = kDirect;
  ProxyAddress proxy;   // kProxy
  std::string source;   // the variable the proxy (or the problem) comes from
  std::string problem;  // kUnusable: why the value can't be used
};

// Variable name -> value; absent names are unset.
using ProxyVariables = std::map<std::string, std::string>;

// The variables that name proxies, in the order they are looked at.
const std::vector<std::string>& ProxyVariableNames();

// Precedence, per scheme of the URL: http_proxy, HTTP_PROXY, then all_proxy, ALL_PROXY for http
// URLs; https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY for https URLs: the first with a value
// that is not empty counts. no_proxy before NO_PROXY, likewise. A malformed proxy value makes
// requests that would use it unusable (they fail rather than quietly leaving the user's proxy
// out); an exempted host goes direct whatever the proxy value is.
class ProxySettings {
 public:
  ProxySettings() = default;  // every request direct
  explicit ProxySettings(const ProxyVariables& variables);

  ProxyChoice ForUrl(const std::string& url) const;
  // True when some variable names a proxy (usable or not).
  bool NamesProxy() const;
  // One sentence per value that is not used as written; credentials masked.
  std::vector<std::string> Problems() const;
  // For the log: "http=... https=... no_proxy=...".
  std::string Summary() const;
  // The choice for URLs of a scheme ("http" or "https"), exemptions left aside.
  const ProxyChoice& ForScheme(const std::string& scheme) const;
  const NoProxyList& Exemptions() const { return noProxy_; }

 private:
  ProxyChoice http_;
  ProxyChoice https_;
  NoProxyList noProxy_;
  std::string noProxyText_;
};

// Scheme (lower case), host (IPv6 with brackets) and effective port of an http(s) URL; false for
// any other URL.
bool SplitRequestUrl(const std::string& url, std::string& scheme, std::string& host, int& port);
