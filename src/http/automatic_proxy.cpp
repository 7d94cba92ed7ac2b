#include "http/automatic_proxy.h"

#include <proxy.h>

#include <map>
#include <mutex>

#include "log/simple_log.h"

namespace {

// Hosts one run talks to are few; past this the answers are asked again instead of kept.
constexpr size_t kMaxKeptAnswers = 256;

std::mutex gLock;  // guards gFactory's use (libproxy's factory is not for concurrent callers)
                   // and gAnswers
pxProxyFactory* gFactory = nullptr;  // made on first use, kept for the process's life
std::map<std::string, ProxyChoice> gAnswers;

// One entry of libproxy's answer: "direct://", "http://host:port", "socks5://...", ...
bool ChoiceOfEntry(const std::string& entry, ProxyChoice& choice) {
  choice = ProxyChoice{};
  choice.source = "automatic configuration";
  if (entry == "direct://") return true;
  std::string problem;
  if (entry.rfind("http://", 0) != 0 && entry.rfind("https://", 0) != 0) return false;
  if (!ParseProxyAddress(entry, choice.proxy, problem)) return false;
  choice.kind = ProxyChoice::kProxy;
  return true;
}

ProxyChoice Ask(const std::string& url) {
  if (!gFactory) gFactory = px_proxy_factory_new();
  ProxyChoice choice;
  choice.source = "automatic configuration";
  if (!gFactory) return choice;
  char** proxies = px_proxy_factory_get_proxies(gFactory, url.c_str());
  if (!proxies) return choice;
  std::string offered;
  bool usable = false;
  for (char** entry = proxies; *entry; ++entry) {
    offered += (offered.empty() ? "" : " ") + MaskCredentials(*entry);
    if (!usable) usable = ChoiceOfEntry(*entry, choice);
  }
  px_proxy_factory_free_proxies(proxies);
  if (!usable) {
    choice.kind = ProxyChoice::kUnusable;
    choice.problem = "the automatic configuration offers no http proxy or direct route (" +
                     offered + ")";
  }
  return choice;
}

}  // namespace

ProxyChoice AutomaticProxyFor(const std::string& url) {
  std::string scheme;
  std::string host;
  int port = 0;
  if (!SplitRequestUrl(url, scheme, host, port)) return {};
  const std::string key = scheme + "://" + host + ":" + std::to_string(port);
  std::lock_guard<std::mutex> guard(gLock);
  if (auto it = gAnswers.find(key); it != gAnswers.end()) return it->second;
  ProxyChoice choice = Ask(key + "/");
  if (choice.kind == ProxyChoice::kProxy)
    NUV_LOG(3, "[INFO] proxy, automatic configuration: [%s] through %s.", key.c_str(),
            choice.proxy.Display().c_str());
  else if (choice.kind == ProxyChoice::kUnusable)
    NUV_LOG(1, "[ERROR] proxy, [%s]: %s.", key.c_str(), choice.problem.c_str());
  if (gAnswers.size() < kMaxKeptAnswers) gAnswers[key] = choice;
  return choice;
}
