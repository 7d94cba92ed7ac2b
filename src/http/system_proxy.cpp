/*
 * Keeps one proxy state for the whole process and turns it into libcurl options per transfer. The
 * state is loaded on first use under gLock, from the process environment or else from the desktop
 * user's session, and is marked automatic when no variable names a proxy. SystemProxyFor reads the
 * choice under the lock and asks AutomaticProxyFor outside it. ApplyProxy, ProxyNote and
 * LogProxyOutcome each go through SystemProxyFor, so the route is decided again for every URL.
 * SetSystemProxySettings replaces the state or empties it so that it is read again.
 */
#include "http/system_proxy.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "http/automatic_proxy.h"
#include "log/simple_log.h"
#include "platform/os/folders.h"
#include "platform/os/session_environment.h"

namespace {

struct State {
  ProxySettings settings;
  bool automatic = false;  // nothing names a proxy: ask the desktop's automatic configuration
};

std::mutex gLock;  // guards gState
// Empty until the first CurrentLocked call, and again after SetSystemProxySettings(nullopt).
std::optional<State> gState;

State Load() {
  State state;
  ProxyVariables variables;
  bool found = false;
  std::string origin = "the environment";
  // A variable that is set but empty still makes found true, so the session lookup below is
  // skipped.
  for (const std::string& name : ProxyVariableNames()) {
    if (const char* value = std::getenv(name.c_str())) {
      variables[name] = value;
      found = true;
    }
  }
  if (!found) {
    std::optional<nuv::os::DesktopUser> user = nuv::os::GetDesktopUser();
    // The session is only consulted when the process runs under another uid than the desktop user;
    // when the uids match, the environment alone decides.
    if (user && user->uid != geteuid()) {
      if (auto session = nuv::os::SessionVariables(user->uid, getppid(), ProxyVariableNames())) {
        variables = *session;
        // A session that yields no variable counts as nothing found, so the "no proxy variable
        // set" line is logged.
        found = !variables.empty();
        origin = "the desktop session of " + user->name;
      }
    }
  }
  state.settings = ProxySettings(variables);
  // A malformed value still names a proxy, so it makes requests unusable instead of falling back
  // to the automatic configuration.
  state.automatic = !state.settings.NamesProxy();
  if (found) {
    NUV_LOG(3, "[INFO] proxy, %s, from %s.", state.settings.Summary().c_str(), origin.c_str());
  } else {
    NUV_LOG(3, "[INFO] proxy, no proxy variable set; automatic configuration asked per request.");
  }
  // Each problem goes to the log and to stderr, prefixed with the program name, once per load.
  for (const std::string& problem : state.settings.Problems()) {
    NUV_LOG(1, "[ERROR] proxy, %s.", problem.c_str());
    std::fprintf(stderr, "%s: proxy: %s\n", program_invocation_short_name, problem.c_str());
  }
  return state;
}

State& CurrentLocked() {
  // The caller must hold gLock; after a reset this reads the environment again.
  if (!gState) gState = Load();
  return *gState;
}

// scheme://host:port of a URL: its path and query may carry tokens that logs must not keep.
std::string UrlOrigin(const std::string& url) {
  std::string scheme;
  std::string host;
  int port = 0;
  if (!SplitRequestUrl(url, scheme, host, port)) return "?";
  return scheme + "://" + host + ":" + std::to_string(port);
}

// libcurl's way to refuse a connection before it is made.
curl_socket_t RefuseSocket(void*, curlsocktype, curl_sockaddr*) {
  // Installed as CURLOPT_OPENSOCKETFUNCTION, so the transfer fails at connect instead of going out
  // direct.
  return CURL_SOCKET_BAD;
}

}  // namespace

const ProxySettings& SystemProxySettings() {
  std::lock_guard<std::mutex> guard(gLock);
  return CurrentLocked().settings;  // replaced only by tests, between their requests
}

void SetSystemProxySettings(std::optional<ProxySettings> settings, bool automatic) {
  std::lock_guard<std::mutex> guard(gLock);
  if (!settings) {
    gState.reset();
    return;
  }
  // As in Load, automatic survives only when the new settings name no proxy.
  gState = State{*settings, automatic && !settings->NamesProxy()};
}

ProxyChoice SystemProxyFor(const std::string& url) {
  bool automatic = false;
  ProxyChoice choice;
  {
    std::lock_guard<std::mutex> guard(gLock);
    State& state = CurrentLocked();
    // The choice is computed even when automatic is set, and is then dropped.
    choice = state.settings.ForUrl(url);
    automatic = state.automatic;
  }
  // Outside the lock: the automatic configuration may fetch and run a script.
  if (automatic) return AutomaticProxyFor(url);
  return choice;
}

std::vector<std::string> SystemProxyProblems() {
  std::lock_guard<std::mutex> guard(gLock);
  return CurrentLocked().settings.Problems();
}

void ApplyProxy(CURL* handle, const std::string& url) {
  const ProxyChoice choice = SystemProxyFor(url);
  // This is set before the branches, so all three routes leave libcurl no exemptions of its own.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  if (choice.kind == ProxyChoice::kUnusable) {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    // An empty proxy together with the refused socket means an unusable value never results in a
    // direct connection.
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &RefuseSocket);
    NUV_LOG(1, "[ERROR] proxy, [%s] not requested: %s.", UrlOrigin(url).c_str(),
            choice.problem.c_str());
    return;
  }
  if (choice.kind == ProxyChoice::kDirect) {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    return;
  }
  const ProxyAddress& proxy = choice.proxy;
  // libcurl copies string options, so the temporary from Display() may end after the call;
  // credentials travel separately and never sit in the proxy URL.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.Display().c_str());
  // A password without a user name is not passed on.
  if (!proxy.user.empty()) {
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  }
  // These checks cover the TLS connection to the proxy itself, apart from the server checks in
  // ApplyTransferRules; the same CA bundle serves both.
  if (proxy.scheme == "https") {
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("NUV_CA_BUNDLE"); ca && *ca)
      curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, ca);
  }
}

std::string ProxyNote(const std::string& url) {
  const ProxyChoice choice = SystemProxyFor(url);
  // Direct and unusable routes give an empty note, and LogProxyOutcome then logs nothing.
  if (choice.kind != ProxyChoice::kProxy) return {};
  return " through proxy " + choice.proxy.Display();
}

void LogProxyOutcome(CURL* handle, const std::string& url, CURLcode result) {
  const std::string note = ProxyNote(url);
  if (note.empty()) return;
  long status = 0;
  long connectStatus = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  const std::string origin = UrlOrigin(url);
  // A 407 is recognised both on the response and on the CONNECT reply.
  if (status == 407 || connectStatus == 407) {
    NUV_LOG(1, "[ERROR] proxy, [%s]%s: the proxy demands authentication (407), none or a wrong "
            "one was given.", origin.c_str(), note.c_str());
  } else if (connectStatus != 0 && (connectStatus < 200 || connectStatus > 299)) {
    NUV_LOG(1, "[ERROR] proxy, [%s]%s: the proxy refused the tunnel with status %ld.",
            origin.c_str(), note.c_str(), connectStatus);
  } else if (result != CURLE_OK && result != CURLE_WRITE_ERROR &&
             result != CURLE_ABORTED_BY_CALLBACK) {
    NUV_LOG(1, "[ERROR] proxy, [%s]%s failed: %s.", origin.c_str(), note.c_str(),
            curl_easy_strerror(result));
  }
}
