// The session's side of the analytics client and of the track report's start mode.
#include "analytics/analytics_servers.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "platform/registry.h"
#include "session/nuv_mgr.h"
#include "xml/utf.h"

// Uses the process-wide tracker and the default server list; the overload below takes both as
// arguments.
bool NuvMgr::InitUsageTracker(const std::u16string& languageCode) {
  return InitUsageTracker(analytics::GetUsageTracker(), analytics::DefaultServerUrls(),
                          languageCode);
}

// The session properties include server.version, so the product version is empty unless
// LoadServerXml ran first; the result is whether the tracker reports itself initialized.
bool NuvMgr::InitUsageTracker(analytics::UsageTracker& tracker,
                              const std::vector<std::string>& serverUrls,
                              const std::u16string& languageCode) {
  const analytics_sdk::PropertiesNode session = analytics::UsageTracker::SessionProperties(
      SceneCode, ProductID, server.version, Channel, ProductBrand, languageCode);
  tracker.Init(serverUrls, WideToUtf8(platform::GetOrCreateClientSign(ProductBrand)),
               analytics::kTrackerTid, session);
  return tracker.Initialized();
}

// Fork mode takes precedence over resume; when neither is set, nothing is written.
void NuvMgr::PublishStartMode() {
  ReportDataStore& store = GetReportDataStore();
  if (forkMode) {
    store.SetDownloadStarted(true);
    store.SetMultiTaskMode(true);
    store.SetReportValue("isjoinexp", std::string("1"));
  } else if (resumeDownload) {
    store.SetDownloadStarted(true);
    store.SetReportValue("resumedown", std::string("1"));
  }
}
