// The desktop's automatic proxy configuration (a PAC script named by the settings, or found by
// WPAD), asked through libproxy (in our module libnuv-proxy.so) for one request at a time.
#pragma once

#include <string>

#include "http/proxy_settings.h"

// The first route the configuration offers for the URL that this program can take: direct or an
// http(s) proxy. Answers are kept per scheme, host and port for the life of the process. Without
// a configuration, or without the module (the log says so once), every request is direct; an
// answer that names only proxies of other kinds (SOCKS, FTP) is unusable.
ProxyChoice AutomaticProxyFor(const std::string& url);
