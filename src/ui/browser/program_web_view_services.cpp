// The program's side of the WebKit views' services: the log writer, the system proxy, and the
// sandbox probe.
#include <strings.h>

#include <chrono>

#include "http/system_proxy.h"
#include "log/simple_log.h"
#include "platform/process_launch.h"
#include "ui/browser/web_view_services.h"

namespace {

// Whether bubblewrap can make the namespaces WebKit's sandbox asks for.
constexpr char16_t kSandboxProbe[] =
    u"bwrap --ro-bind / / --unshare-pid --unshare-ipc --unshare-uts --unshare-net "
    u"--die-with-parent true";

// The proxy of a scheme whose proxy value is unusable: its requests fail. Left out, that
// scheme would go direct for everything a page fetches (the navigation refusals only cover
// documents); a proxy of a kind nothing speaks, with no address, makes each such request fail
// before any connection is made.
constexpr char kNoRoute[] = "refused://";

class ProgramServices : public WebViewServices {
 public:
  void Log(int level, const std::string& line) override { NUV_LOG(level, "%s", line.c_str()); }

  bool SandboxWorks() override {
    return platform::RunHidden(kSandboxProbe, std::chrono::seconds(5));
  }

  // WebKit is told the proxies without their credentials: the network library, given a proxy
  // URI with a password, sends the retry after the proxy's 407 to a mangled address, so the page
  // never loads. The credentials are answered to the proxy's challenge instead.
  WebViewProxyPlan ProxyPlan() override {
    const ProxySettings& settings = SystemProxySettings();
    WebViewProxyPlan plan;
    if (!settings.NamesProxy()) return plan;
    plan.custom = true;
    plan.ignoreHosts = settings.Exemptions().Entries();
    for (const char* scheme : {"http", "https"}) {
      const ProxyChoice& choice = settings.ForScheme(scheme);
      if (choice.kind == ProxyChoice::kProxy)
        plan.proxies.push_back({scheme, choice.proxy.Display()});
      if (choice.kind == ProxyChoice::kUnusable) plan.proxies.push_back({scheme, kNoRoute});
    }
    return plan;
  }

  bool RouteUsable(const std::string& url) override {
    return SystemProxyFor(url).kind != ProxyChoice::kUnusable;
  }

  std::optional<WebViewCredential> ProxyCredential(const std::string& host, int port) override {
    const ProxySettings& settings = SystemProxySettings();
    for (const char* scheme : {"http", "https"}) {
      const ProxyChoice& choice = settings.ForScheme(scheme);
      if (choice.kind != ProxyChoice::kProxy || choice.proxy.port != port) continue;
      std::string named = choice.proxy.host;  // an IPv6 address is kept in brackets
      if (named.size() > 2 && named.front() == '[') named = named.substr(1, named.size() - 2);
      if (strcasecmp(named.c_str(), host.c_str()) == 0)
        return WebViewCredential{choice.proxy.user, choice.proxy.password};
    }
    return std::nullopt;
  }
};

}  // namespace

WebViewServices& ProgramWebViewServices() {
  static ProgramServices services;
  return services;
}
