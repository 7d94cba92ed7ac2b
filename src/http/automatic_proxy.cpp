#include "http/automatic_proxy.h"

#include <map>
#include <mutex>

#include "http/proxy_module/proxy_module.h"
#include "log/simple_log.h"
#include "platform/os/own_module.h"

namespace {

// Hosts one run talks to are few; past this the answers are asked again instead of kept.
constexpr size_t kMaxKeptAnswers = 256;

std::mutex gLock;  // guards gModule, gFactory's use (libproxy's factory is not for concurrent
                   // callers) and gAnswers

// libproxy, through our module: the program starts without it and then asks no one.
struct ProxyModule {
  bool tried = false;
  decltype(&nuv_proxy_factory_new) factoryNew = nullptr;
  decltype(&nuv_proxy_get) get = nullptr;
  decltype(&nuv_proxy_free) free = nullptr;
};
ProxyModule gModule;
void* gFactory = nullptr;  // made on first use, kept for the process's life
std::map<std::string, ProxyChoice> gAnswers;

// Loads the module once; false (and one log line) when it is not there or not usable.
bool ModuleLoaded() {
  if (gModule.tried) return gModule.get != nullptr;
  gModule.tried = true;
  const nuv::os::OwnModule module = nuv::os::LoadOwnModule(kProxyModuleFile);
  auto factoryNew = reinterpret_cast<decltype(&nuv_proxy_factory_new)>(
      nuv::os::OwnModuleSymbol(module, "nuv_proxy_factory_new"));
  auto get =
      reinterpret_cast<decltype(&nuv_proxy_get)>(nuv::os::OwnModuleSymbol(module, "nuv_proxy_get"));
  auto free = reinterpret_cast<decltype(&nuv_proxy_free)>(
      nuv::os::OwnModuleSymbol(module, "nuv_proxy_free"));
  if (!factoryNew || !get || !free) {
    NUV_LOG(2,
            "[WARN] proxy, module [%s] not loaded (%s): no automatic configuration, the proxy "
            "comes from the variables only.",
            module.path.c_str(),
            module.problem.empty() ? "functions missing" : module.problem.c_str());
    return false;
  }
  gModule.factoryNew = factoryNew;
  gModule.get = get;
  gModule.free = free;
  return true;
}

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
  ProxyChoice choice;
  choice.source = "automatic configuration";
  if (!ModuleLoaded()) return choice;
  if (!gFactory) gFactory = gModule.factoryNew();
  if (!gFactory) return choice;
  char** proxies = gModule.get(gFactory, url.c_str());
  if (!proxies) return choice;
  std::string offered;
  bool usable = false;
  for (char** entry = proxies; *entry; ++entry) {
    offered += (offered.empty() ? "" : " ") + MaskCredentials(*entry);
    if (!usable) usable = ChoiceOfEntry(*entry, choice);
  }
  gModule.free(proxies);
  if (!usable) {
    choice.kind = ProxyChoice::kUnusable;
    choice.problem =
        "the automatic configuration offers no http proxy or direct route (" + offered + ")";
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
