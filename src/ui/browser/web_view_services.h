// What the WebKit views need of the program (its log, its proxy, whether WebKit's sandbox can
// run), as one interface: the views live in a module of their own (libnuv-webkit.so) that links
// WebKit and nothing of the program, and is handed this at load time. Header only, shared by
// both sides of that boundary.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The route the views' network library is told: the system's default resolver (the desktop's
// automatic configuration) or these proxies by scheme.
struct WebViewProxyPlan {
  bool custom = false;
  std::vector<std::string> ignoreHosts;                      // the no_proxy entries
  std::vector<std::pair<std::string, std::string>> proxies;  // scheme -> proxy URI
};

struct WebViewCredential {
  std::string user;
  std::string password;
};

class WebViewServices {
 public:
  virtual ~WebViewServices() = default;
  // One log line at a level of the program's log (1 error, 2 warning, 3 information).
  virtual void Log(int level, const std::string& line) = 0;
  // Whether bubblewrap can make the namespaces WebKit's sandbox asks for.
  virtual bool SandboxWorks() = 0;
  virtual WebViewProxyPlan ProxyPlan() = 0;
  // False when the program's proxy setting for this address is unusable: it is not loaded.
  virtual bool RouteUsable(const std::string& url) = 0;
  // The credentials of the proxy the settings name at host:port; nothing when no proxy is named
  // there (a user left empty: named without credentials).
  virtual std::optional<WebViewCredential> ProxyCredential(const std::string& host, int port) = 0;
};

// The program's own answers (its log writer, its proxy settings, RunHidden for the probe).
WebViewServices& ProgramWebViewServices();
