/*
 * Reads the proxy environment variables into one choice per scheme and a no_proxy list, then uses
 * them to pick a route for each request URL. ProxySettings takes the first non-blank variable per
 * scheme, with all_proxy as the fallback. ParseProxyAddress turns that value into a ProxyAddress,
 * or into an unusable choice with a message. The no_proxy text becomes a NoProxyList of names,
 * addresses and address blocks. ForUrl splits the URL with SplitRequestUrl and returns direct for
 * exempt hosts, otherwise the scheme's choice. MaskCredentials, Problems and Summary produce log
 * text with user parts hidden.
 */
#include "http/proxy_settings.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "log/log_value.h"

namespace {

std::string Lower(std::string text) {
  // The unsigned char cast keeps tolower defined for bytes above 127; only ASCII letters change.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Digits only, 1..65535.
bool ParsePort(const std::string& text, int& port) {
  // At most five digits keeps value within int. Leading zeros pass ("08080" is 8080), while "0"
  // and "65536" fail the range check.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsHostName(const std::string& name) {
  // Trailing dots and underscores are accepted here; "a..b" and ".a" are not.
  if (name.empty() || name.size() > 253 || name.front() == '.') return false;
  if (name.find("..") != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), IsNameChar);
}

// An address literal (IPv6 without brackets) into network-order bytes.
bool ParseAddress(const std::string& text, unsigned char* bytes, int& family) {
  // IPv4 is tried first; bytes must have room for the 16 of an IPv6 address.
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    family = AF_INET6;
    return true;
  }
  return false;
}

bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two hex digits after it: "a%2Fb" decodes to "a/b", while "%4" and "%zz" fail. A
    // decoded zero byte is kept.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
    i += 2;
  }
  return true;
}

// "host[:port]" with an optional bracketed IPv6 host; the port stays empty when not written.
bool SplitHostAndPort(const std::string& text, std::string& host, std::string& port) {
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    // The brackets stay part of the host: "[::1]:8080" gives "[::1]" and "8080". Anything but ':'
    // after ']' fails.
    host = text.substr(0, close + 1);
    const std::string rest = text.substr(close + 1);
    if (rest.empty()) {
      port.clear();
      return true;
    }
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    return true;
  }
  // The last colon splits, so "host:" gives an empty port, which is later read as no port at all.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host = text;
    port.clear();
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  return true;
}

// Where a leading "scheme://" ends (a scheme is a letter, then letters, digits, '+', '-', '.'),
// 0 without one: a "://" further on, as in "user:secret@host/x://y", is no scheme.
size_t SchemeEnd(const std::string& text) {
  const size_t sep = text.find("://");
  if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return 0;
  for (size_t i = 1; i < sep; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return sep + 3;
}

int DefaultPort(const std::string& scheme) {
  return scheme == "https" ? 443 : 80;
}

// The first of the names with a value that is not blank.
bool FirstSet(const ProxyVariables& variables, std::initializer_list<const char*> names,
              std::string& name, std::string& value) {
  for (const char* candidate : names) {
    auto it = variables.find(candidate);
    // Names are tried in the given order, and the first non-blank one wins even when its value
    // will not parse. So a bad http_proxy is reported rather than falling back to all_proxy.
    if (it == variables.end() || Trim(it->second).empty()) continue;
    name = candidate;
    value = Trim(it->second);
    return true;
  }
  return false;
}

ProxyChoice ChoiceFrom(const ProxyVariables& variables, std::initializer_list<const char*> names) {
  ProxyChoice choice;
  std::string value;
  // With no variable set, the default choice comes back with an empty source.
  if (!FirstSet(variables, names, choice.source, value)) return choice;
  std::string problem;
  if (ParseProxyAddress(value, choice.proxy, problem)) {
    choice.kind = ProxyChoice::kProxy;
  } else {
    choice.kind = ProxyChoice::kUnusable;
    choice.problem = choice.source + "=\"" + MaskCredentials(value) + "\" is no usable proxy: " +
                     problem;
  }
  return choice;
}

}  // namespace

std::string ProxyAddress::Display() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::string MaskCredentials(const std::string& text) {
  // Everything up to the last '@' may be the user part, wherever else a "://" stands: more is
  // hidden from a malformed value rather than a password shown.
  const size_t start = SchemeEnd(text);
  const size_t at = text.rfind('@');
  if (at == std::string::npos || at < start) return EscapeControls(text);
  return EscapeControls(text.substr(0, start) + "****" + text.substr(at));
}

bool ParseProxyAddress(const std::string& text, ProxyAddress& out, std::string& problem) {
  out = ProxyAddress{};
  for (char c : text) {
    // Any byte up to space, or DEL, rejects the whole value before it is split.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      problem = "it contains white space or control characters";
      return false;
    }
  }
  std::string rest = text;
  // Without a scheme, as in "proxy:3128", http is assumed; the scheme's case is ignored.
  out.scheme = "http";
  if (const size_t end = SchemeEnd(rest); end > 0) {
    out.scheme = Lower(rest.substr(0, end - 3));
    rest = rest.substr(end);
    if (out.scheme != "http" && out.scheme != "https") {
      problem = "the scheme \"" + out.scheme + "\" is not supported (only http and https)";
      return false;
    }
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find_first_of("/?#") != std::string::npos) {
    problem = "a proxy address has no path, query or fragment";
    return false;
  }
  // The last '@' ends the user part and the first ':' in it ends the name, so "u:p@ss@h" gives the
  // password "p@ss". An empty user fails; an empty password does not.
  if (const size_t at = rest.rfind('@'); at != std::string::npos) {
    const std::string userInfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const size_t colon = userInfo.find(':');
    const std::string user = userInfo.substr(0, colon);
    const std::string password = colon == std::string::npos ? "" : userInfo.substr(colon + 1);
    if (user.empty() || !PercentDecode(user, out.user) || !PercentDecode(password, out.password)) {
      problem = "the user name or password is empty or badly escaped";
      return false;
    }
  }
  std::string host;
  std::string port;
  if (!SplitHostAndPort(rest, host, port)) {
    problem = "the host is not a name or an address";
    return false;
  }
  unsigned char bytes[16];
  int family = 0;
  // Only a bracketed host is checked as an address literal; an unbracketed one must pass as a
  // name, which IPv4 literals do. "[]" counts as unbracketed and fails.
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed ? !ParseAddress(host.substr(1, host.size() - 2), bytes, family)
                : !IsHostName(host)) {
    problem = host.empty() ? "no host is given" : "the host is not a name or an address";
    return false;
  }
  out.host = Lower(host);
  out.port = DefaultPort(out.scheme);
  if (!port.empty() && !ParsePort(port, out.port)) {
    problem = "the port is not a number from 1 to 65535";
    return false;
  }
  return true;
}

NoProxyList::NoProxyList(const std::string& text) {
  std::string item;
  // Empty items from doubled separators are skipped, and "*" only sets all_. Entries that cannot
  // be read are kept verbatim in ignored_ for Problems.
  auto take = [this](std::string entryText) {
    if (entryText.empty()) return;
    if (entryText == "*") {
      all_ = true;
      return;
    }
    Entry entry;
    std::string host;
    std::string port;
    std::string bits;
    std::string written = entryText;
    // A '/' marks an address block; a name carrying one is ignored further on.
    if (const size_t slash = written.find('/'); slash != std::string::npos) {
      bits = written.substr(slash + 1);
      written = written.substr(0, slash);
      entry.block = true;
    }
    // A bare IPv6 address has colons of its own and no port.
    const bool bareV6 = written.front() != '[' &&
                        std::count(written.begin(), written.end(), ':') > 1;
    // More than one colon without '[' counts as bare: "fe80::1" is a host, while "proxy:8080"
    // still splits.
    if (bareV6) {
      host = written;
    } else if (!SplitHostAndPort(written, host, port)) {
      ignored_.push_back(entryText);
      return;
    }
    if (!port.empty() && !ParsePort(port, entry.port)) {
      ignored_.push_back(entryText);
      return;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    if (ParseAddress(host, entry.address, entry.family)) {
      const int maxBits = entry.family == AF_INET ? 32 : 128;
      entry.prefixBits = maxBits;
      int value = 0;
      if (entry.block && (bits.empty() || bits.size() > 3 ||
                          !std::all_of(bits.begin(), bits.end(), ::isdigit) ||
                          (value = std::stoi(bits)) > maxBits)) {
        ignored_.push_back(entryText);
        return;
      }
      if (entry.block) entry.prefixBits = value;
      entries_.push_back(entry);
      return;
    }
    if (entry.block) {
      ignored_.push_back(entryText);
      return;
    }
    // Names are lowercased, so "*.example.org", ".example.org" and "example.org." all become
    // "example.org".
    host = Lower(host);
    if (host.rfind("*.", 0) == 0) host = host.substr(2);
    if (!host.empty() && host.front() == '.') host = host.substr(1);
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (!IsHostName(host)) {
      ignored_.push_back(entryText);
      return;
    }
    entry.name = host;
    entries_.push_back(entry);
  };
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      take(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  take(item);
}

// The host is normalized the way entries were: lowercased, with brackets and one trailing dot
// removed. An entry port of 0 matches any port.
bool NoProxyList::Exempts(const std::string& hostText, int port) const {
  if (all_) return true;
  std::string host = Lower(hostText);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (!host.empty() && host.back() == '.') host.pop_back();
  unsigned char bytes[16];
  int family = 0;
  const bool isAddress = ParseAddress(host, bytes, family);
  for (const Entry& entry : entries_) {
    if (entry.port != 0 && entry.port != port) continue;
    if (entry.family != 0) {
      if (!isAddress || family != entry.family) continue;
      const int whole = entry.prefixBits / 8;
      const int rest = entry.prefixBits % 8;
      if (std::memcmp(bytes, entry.address, whole) != 0) continue;
      if (rest != 0) {
        const unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
        if ((bytes[whole] & mask) != (entry.address[whole] & mask)) continue;
      }
      return true;
    }
    // Name entries never match a host written as an address.
    if (isAddress) continue;
    if (host == entry.name) return true;
    // A suffix matches only at a dot: "example.org" exempts "a.example.org" but not
    // "badexample.org".
    if (host.size() > entry.name.size() &&
        host.compare(host.size() - entry.name.size(), entry.name.size(), entry.name) == 0 &&
        host[host.size() - entry.name.size() - 1] == '.')
      return true;
  }
  return false;
}

// Rebuilds entries in their normalized form after a leading "*". IPv6 is bracketed only when a
// port follows, so the port's colon stays readable.
std::vector<std::string> NoProxyList::Entries() const {
  std::vector<std::string> out;
  if (all_) out.push_back("*");
  for (const Entry& entry : entries_) {
    std::string text;
    if (entry.family != 0) {
      char buffer[INET6_ADDRSTRLEN] = {};
      inet_ntop(entry.family, entry.address, buffer, sizeof buffer);
      text = buffer;
      if (entry.block) text += "/" + std::to_string(entry.prefixBits);
      if (entry.port != 0 && entry.family == AF_INET6) text = "[" + text + "]";
    } else {
      text = entry.name;
    }
    if (entry.port != 0) text += ":" + std::to_string(entry.port);
    out.push_back(text);
  }
  return out;
}

// Every variable the settings read, in lower and upper case, built once on the first call.
const std::vector<std::string>& ProxyVariableNames() {
  static const std::vector<std::string> names = {
      "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
      "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  return names;
}

// https never falls back to http_proxy, only to all_proxy. Without a non-blank no_proxy, the list
// stays empty.
ProxySettings::ProxySettings(const ProxyVariables& variables)
    : http_(ChoiceFrom(variables, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})),
      https_(ChoiceFrom(variables, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})) {
  std::string name;
  if (FirstSet(variables, {"no_proxy", "NO_PROXY"}, name, noProxyText_))
    noProxy_ = NoProxyList(noProxyText_);
}

bool SplitRequestUrl(const std::string& url, std::string& scheme, std::string& host, int& port) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return false;
  scheme = Lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  std::string portText;
  if (!SplitHostAndPort(authority, host, portText) || host.empty()) return false;
  port = DefaultPort(scheme);
  return portText.empty() || ParsePort(portText, port);
}

const ProxyChoice& ProxySettings::ForScheme(const std::string& scheme) const {
  return scheme == "https" ? https_ : http_;
}

// An unreadable URL and an exempt host both get the default choice.
ProxyChoice ProxySettings::ForUrl(const std::string& url) const {
  std::string scheme;
  std::string host;
  int port = 0;
  if (!SplitRequestUrl(url, scheme, host, port)) return {};
  if (noProxy_.Exempts(host, port)) return {};
  return ForScheme(scheme);
}

bool ProxySettings::NamesProxy() const {
  return http_.kind != ProxyChoice::kDirect || https_.kind != ProxyChoice::kDirect;
}

std::vector<std::string> ProxySettings::Problems() const {
  std::vector<std::string> problems;
  if (http_.kind == ProxyChoice::kUnusable) problems.push_back(http_.problem);
  // When both schemes took the same variable, as with all_proxy, its problem is listed once.
  if (https_.kind == ProxyChoice::kUnusable && https_.source != http_.source)
    problems.push_back(https_.problem);
  for (const std::string& entry : noProxy_.Ignored())
    problems.push_back("no_proxy entry \"" + EscapeControls(entry) +
                       "\" is no host, domain or address and is ignored");
  return problems;
}

std::string ProxySettings::Summary() const {
  auto describe = [](const ProxyChoice& choice) -> std::string {
    switch (choice.kind) {
      case ProxyChoice::kProxy:
        return choice.proxy.Display() + (choice.proxy.user.empty() ? "" : " (with a user)") +
               " from " + choice.source;
      case ProxyChoice::kUnusable:
        return "unusable " + choice.source;
      default:
        return "direct";
    }
  };
  std::string text = "http=[" + describe(http_) + "], https=[" + describe(https_) + "]";
  // Added only when no_proxy was set; the entries appear normalized, and ignored ones are left
  // out.
  if (!noProxyText_.empty()) {
    std::string entries;
    for (const std::string& entry : noProxy_.Entries())
      entries += (entries.empty() ? "" : ",") + entry;
    text += ", no_proxy=[" + entries + "]";
  }
  return text;
}
