/*
 * Builds the collector URLs that records are posted to: each host from the endpoint table gets the
 * collector path and the project query.
 */
#include "analytics/analytics_servers.h"

#include "platform/endpoints.h"

namespace analytics {

std::string CollectorUrl(const std::string& host, const std::string& port) {
  return "https://" + host + ":" + (port.empty() ? std::to_string(kCollectorPort) : port) +
         "/sa?project=" + kProjectName;
}

std::vector<std::string> DefaultServerUrls() {
  const Endpoints& e = GetEndpoints();
  return {CollectorUrl(e.analyticsPrimaryHost, e.analyticsPort),
          CollectorUrl(e.analyticsFallbackHost, e.analyticsPort)};
}

}  // namespace analytics
