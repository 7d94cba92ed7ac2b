// The proxy every request of the process goes through, read once from the desktop user's
// settings, and the libcurl options that make one transfer use it. Every transfer sets its proxy
// here, so libcurl's own reading of the environment never decides a route.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

#include "http/proxy_settings.h"

// Where the settings come from, first found wins:
//  1. the process's own environment, when any proxy variable is set in it (what sudo let through
//     or root set);
//  2. running as root for a desktop user started through sudo: the proxy variables of that user's
//     session, read from the nearest parent process that the user started (never from files or
//     processes another account could prepare);
//  3. otherwise the automatic configuration of the desktop (PAC / WPAD), per request;
//  4. otherwise no proxy.
const ProxySettings& SystemProxySettings();
// Replaces the settings for the rest of the process (tests); nullopt reads them again on next use.
// `automatic` says whether step 3 may still be asked when the settings name no proxy.
void SetSystemProxySettings(std::optional<ProxySettings> settings, bool automatic = false);

// The route of one request.
ProxyChoice SystemProxyFor(const std::string& url);
// Messages about proxy values that cannot be used as written (empty when all is well).
std::vector<std::string> SystemProxyProblems();

// Sets the handle's proxy for the URL: CURLOPT_PROXY (empty: direct), CURLOPT_NOPROXY (empty:
// exemptions are decided here), the proxy's credentials apart from its address, and TLS checks
// for an https proxy. A request whose proxy value is unusable gets no connection at all
// (CURLE_COULDNT_CONNECT). https URLs go through a CONNECT tunnel, so the server's certificate is
// still checked end to end.
void ApplyProxy(CURL* handle, const std::string& url);

// " through proxy http://host:port" when the URL goes through one, else "": for failure lines.
std::string ProxyNote(const std::string& url);
// After a transfer through a proxy: logs when the proxy refused it (407, a tunnel it would not
// open) or the transfer failed, naming the proxy (never its password). Nothing for direct ones.
void LogProxyOutcome(CURL* handle, const std::string& url, CURLcode result);
