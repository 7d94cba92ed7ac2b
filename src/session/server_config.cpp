/*
 * Builds the runtime configuration request, reads the XML reply into a ServerRecord and its bind
 * items, and publishes the result in NuvMgr for the Effective getters. LoadServerXml fetches the
 * reply, plainly or byte for byte when a key is pinned, and checks signature and expiry through
 * the signed_reply functions. It parses the reply with ParseServerReply, stores the record under
 * serverLock_, merges acceptable bind items into dependents and installTable, and reports
 * analytics values. The getters read the record under the same lock and fall back to local
 * settings when the server gave nothing.
 */
#include "session/server_config.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "analytics/common_properties.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "http/curl_request.h"
#include "log/simple_log.h"
#include "platform/endpoints.h"
#include "platform/registry.h"
#include "platform/version_text.h"
#include "session/config_number.h"
#include "session/nuv_mgr.h"
#include "session/signed_reply.h"
#include "xml/utf.h"
#include "xml/xml_document.h"

namespace {

// Maps one child element name of <runtime> to the ServerRecord member it fills, so
// ParseServerReply can read every field in one loop.
struct RecordField {
  const char16_t* element;
  std::u16string ServerRecord::*member;
};

// Each entry is read with ChildText from the <runtime> element; a ServerRecord field without an
// entry here stays empty.
constexpr RecordField kRecordFields[] = {
    {u"name", &ServerRecord::name},
    {u"version", &ServerRecord::version},
    {u"process_name", &ServerRecord::process_name},
    {u"install_url", &ServerRecord::install_url},
    {u"download_url", &ServerRecord::download_url},
    {u"download_url_with_framework", &ServerRecord::download_url_with_framework},
    {u"download_url_net", &ServerRecord::download_url_net},
    {u"download_url_net_with_framework", &ServerRecord::download_url_net_with_framework},
    {u"download_url_x64", &ServerRecord::download_url_x64},
    {u"banner_url", &ServerRecord::banner_url},
    {u"oiap_url", &ServerRecord::oiap_url},
    {u"md5", &ServerRecord::md5},
    {u"history_md5_32", &ServerRecord::history_md5_32},
    {u"md5_64", &ServerRecord::md5_64},
    {u"history_md5_64", &ServerRecord::history_md5_64},
    {u"filesize", &ServerRecord::filesize},
    {u"netfx_minver", &ServerRecord::netfx_minver},
    {u"netfxlite_url", &ServerRecord::netfxlite_url},
    {u"languages", &ServerRecord::languages},
    {u"Url_Jump", &ServerRecord::Url_Jump},
    {u"install_error_url", &ServerRecord::install_error_url},
    {u"custom_install_path", &ServerRecord::custom_install_path},
    {u"is_allow_install_admin_path", &ServerRecord::is_allow_install_admin_path},
    {u"user_agreement_url", &ServerRecord::user_agreement_url},
    {u"privacy_agreement_url", &ServerRecord::privacy_agreement_url},
    {u"not_support_win32", &ServerRecord::not_support_win32},
    {u"sha256", &ServerRecord::sha256},
    {u"sha256_64", &ServerRecord::sha256_64},
};

// Joins the package digests in the order md5, history_md5_32, history_md5_64, md5_64, skipping
// empty ones; md5 "A" and md5_64 "B" give "A,B".
std::u16string ServerDigests(const ServerRecord& r) {
  return JoinNonEmpty({r.md5, r.history_md5_32, r.history_md5_64, r.md5_64});
}

std::u16string ItemDigests(const DependentItem& item) {
  return JoinNonEmpty({item.md5, item.history_md5_32, item.history_md5_64, item.md5_64});
}

// The request path used when no key is pinned; resultCode is reset first, and a nonzero value
// means the request failed.
std::string PlainGet(const std::u16string& url, int& resultCode) {
  resultCode = 0;
  return CurlRequest(kRequestGet, url, {}, /*http10=*/true, /*captureHeaders=*/false, {},
                     resultCode);
}

}  // namespace

// Example: {"a", "", "b"} gives "a,b", and a list of only empty texts gives an empty text.
std::u16string JoinNonEmpty(const std::vector<std::u16string>& parts) {
  std::u16string joined;
  for (const std::u16string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += u',';
    joined += part;
  }
  return joined;
}

// Resets out first, so every false or early true return leaves a default reply with hasDownloader
// false.
bool ParseServerReply(const std::string& utf8, ServerReply& out) {
  out = ServerReply{};
  if (utf8.empty() || utf8.size() > kMaxServerReplyBytes) return false;
  XmlDocument doc;
  if (!doc.LoadText(Utf8ToWide(utf8))) return false;
  // A well-formed document without <vtrp> or <downloader> still counts as readable; the caller
  // sees hasDownloader false.
  if (!doc.NextElement(u"vtrp")) return true;
  if (!doc.NextChild(u"downloader")) return true;
  out.hasDownloader = true;
  doc.Descend();

  // Rewinding before each lookup lets <runtime> and <bind> appear in either order under
  // <downloader>.
  doc.RewindChild();
  if (doc.NextChild(u"runtime")) {
    NUV_LOG(3, "[INFO] LoadServerXml downloader.runtime.");
    doc.Descend();
    for (const RecordField& field : kRecordFields)
      doc.ChildText(field.element, out.record.*field.member);
    doc.Ascend();
  }
  out.record.banner_url = platform::AppendTimestampParam(out.record.banner_url);
  doc.ChildText(u"expires", out.expires);

  doc.RewindChild();
  if (doc.NextChild(u"bind")) {
    doc.Descend();
    // Every <item> is kept, acceptable or not; LoadServerXml filters them with IsAcceptable.
    while (doc.NextChild(u"item"))
      out.bindItems.push_back(ReadDependentItem(doc, DependentSource::Server));
    doc.Ascend();
  }
  return true;
}

void DropSignedOnlyValues(ServerReply& reply) {
  reply.record.sha256.clear();
  reply.record.sha256_64.clear();
  for (DependentItem& item : reply.bindItems) {
    item.sha256.clear();
    item.sha256_64.clear();
  }
}

std::u16string ServerConfigUrl(const std::u16string& appId, const std::u16string& channel,
                               const std::u16string& localDownloadUrl,
                               const std::u16string& serverHost, const std::u16string& clientSign,
                               const std::u16string& productId, const std::u16string& nuvVersion,
                               const std::u16string& sceneCode, bool is64BitOs) {
  if (!appId.empty() && !channel.empty()) {
    const size_t slash = localDownloadUrl.rfind(u'/');
    const std::u16string folder =
        slash == std::u16string::npos ? std::u16string() : localDownloadUrl.substr(0, slash);
    return folder + u"/xml/" + appId + u"_" + channel + u".xml";
  }
  // serverHost is joined without a separator, so it must end with "/"; the query values are
  // inserted as given, without escaping.
  return serverHost + u"rest/v2/downloader/runtime/?client_sign=" + clientSign + u"&product_id=" +
         productId + u"&nuv=" + nuvVersion + u"&scene_code=" + sceneCode + u"&platform=" +
         (is64BitOs ? u"win_x64" : u"win_x86");
}

std::u16string DownloaderVersion(bool fourParts) {
  const std::u16string own = platform::GetOwnFileVersion();
  if (own.empty()) return u"3.0.5";
  const std::array<int, 4> v = platform::ParseVersion(own);
  char text[64];
  if (fourParts)
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
  else
    std::snprintf(text, sizeof text, "%d.%d.%d", v[0], v[1], v[2]);
  return Utf8ToWide(text);
}

std::u16string VisitorIdFromReply(const std::string& reply) {
  // A text search, not JSON parsing: the identifier is the first quoted "data" value after the
  // first "code":0, so {"code":0,"data":"X1"} gives "X1".
  const size_t code = reply.find("\"code\":0");
  if (code == std::string::npos) return {};
  static const std::string kData = "\"data\":\"";
  const size_t data = reply.find(kData, code);
  if (data == std::string::npos) return {};
  const size_t start = data + kData.size();
  const size_t end = reply.find('"', start);
  // An unterminated text is a cut-off reply, not an identifier.
  if (end == std::string::npos) return {};
  return Utf8ToWide(reply.substr(start, end - start));
}

std::u16string FetchVisitorId(const std::string& baseUrl, const std::u16string& productId) {
  const std::u16string url =
      Utf8ToWide(baseUrl) + u"/api/v1/prodweb/trk?pid=" + productId + u"&os=Windows";
  NUV_LOG(3, "[INFO] get tid: %s", WideToUtf8(url).c_str());
  int resultCode = 0;
  const std::string reply = PlainGet(url, resultCode);
  NUV_LOG(3, "[INFO] response tid: %s", reply.c_str());
  // A failed request yields an empty identifier whatever its body holds.
  if (resultCode != 0) return {};
  return VisitorIdFromReply(reply);
}

int EffectiveInstallTime(const std::u16string& localValue) {
  // Example: "300" gives 300, while "60" or "900" give 240; the bounds 120 and 600 themselves are
  // kept.
  const int64_t seconds = DecimalValue(localValue);
  if (seconds < 120 || seconds > 600) return 240;
  return static_cast<int>(seconds);
}

bool NuvMgr::LoadServerXml() {
  // IsWow64 picks win_x64 or win_x86 in the query, and the request carries the three-part
  // downloader version.
  const std::u16string url = ServerConfigUrl(
      AppID, Channel, DownurlUrlDown, ServerHost, platform::GetOrCreateClientSign(ProductBrand),
      ProductID, DownloaderVersion(false), SceneCode, platform::IsWow64());
  NUV_LOG(3, "[INFO] LoadServerXml, url=[%s].", WideToUtf8(url).c_str());

  // With a key pinned the reply counts only as signed, so its bytes must arrive untouched.
  const ReplyKeys keys = LoadReplyKeys();
  int resultCode = 0;
  const std::string reply =
      keys.pinned ? FetchExactReply(url, resultCode) : PlainGet(url, resultCode);
  ServerReply parsed;
  ReplyCheck check;
  // The chain stops at the first failure; each failing branch before parsing leaves parsed at its
  // default, so the published record becomes empty and the getters fall back to local values.
  if (resultCode != 0) {
    NUV_LOG(2, "[WARN] LoadServerXml, request failed, code=[%d].", resultCode);
  } else if (reply.size() > kMaxServerReplyBytes) {
    NUV_LOG(2, "[WARN] LoadServerXml, reply too large, size=[%zu].", reply.size());
  } else if (keys.pinned && !(check = CheckSignedReply(url, reply, keys)).accepted) {
    // Refused like a reply that could not be read: the local configuration stays in force.
  } else if (!ParseServerReply(reply, parsed)) {
    NUV_LOG(2, "[WARN] LoadServerXml, unusable reply, size=[%zu].", reply.size());
  } else if (keys.pinned &&
             !(check = CheckReplyExpiry(check, parsed.expires, std::time(nullptr))).accepted) {
    // Parsing already filled parsed, so a reply refused for its expiry must be cleared explicitly.
    parsed = ServerReply{};
  } else if (!parsed.hasDownloader) {
    NUV_LOG(2, "[WARN] LoadServerXml, no downloader element.");
  }
  // Without a pinned key the SHA-256 digests are dropped, so MainPackageSource.sha256 is only ever
  // set from a signed reply.
  if (!keys.pinned) DropSignedOnlyValues(parsed);
  // An empty state means the request failed or the reply was too large before any signature check,
  // so nothing is logged or stored then.
  if (keys.pinned && resultCode == 0 && !check.state.empty()) {
    if (check.accepted)
      NUV_LOG(3, "[INFO] LoadServerXml, reply signed, key=[%s].", check.keyId.c_str());
    else
      NUV_LOG(2, "[WARN] LoadServerXml, reply refused, signature=[%s].", check.state.c_str());
    analytics::GetCommonProperties().SetText("serverxmlsign", check.state);
  }

  {
    // Replaced on every call, even by an empty record, under the lock that PublishedServer and
    // ServerField also take.
    std::lock_guard<std::mutex> hold(serverLock_);
    server = parsed.record;
  }
  for (const DependentItem& item : parsed.bindItems) {
    NUV_LOG(3, "[INFO] LoadServerXml bind.item pid=[%s].", WideToUtf8(item.ProductID).c_str());
    // A refused item leaves any earlier dependent with that ProductID in place.
    if (!item.IsAcceptable()) continue;
    // Removes the first dependent with the same ProductID, so the server's item replaces it at the
    // end of the list.
    for (auto it = dependents.begin(); it != dependents.end(); ++it) {
      if (it->ProductID == item.ProductID) {
        dependents.erase(it);
        break;
      }
    }
    dependents.push_back(item);
    const bool force = item.MustInstall();
    const std::u16string digests = ItemDigests(item);
    // installTable is keyed by the numeric value of ProductID; the item's force flag and digest
    // list overwrite the entry's earlier values.
    installTable.Update(static_cast<int32_t>(DecimalValue(item.ProductID)),
                        [&](TaskInstallInfo& info) {
                          info.forceInstall = force;
                          info.md5List = digests;
                        });
  }

  // Reports the published record and the request's result code even when the reply was refused.
  analytics::GetUsageTracker().TrackConfig(
      WideToUtf8(server.name), WideToUtf8(server.process_name), DecimalValue(server.filesize),
      WideToUtf8(server.download_url), WideToUtf8(server.md5), WideToUtf8(server.download_url_x64),
      WideToUtf8(server.md5_64), resultCode);
  analytics::CommonProperties& props = analytics::GetCommonProperties();
  props.Set("serverxmlmd5", ServerDigests(server));
  props.Set("xmlprodcutver", server.version);

  // The visitor lookup runs whatever the configuration outcome, and an empty identifier is stored
  // as well.
  visitorId = FetchVisitorId(GetEndpoints().productWebBase, ProductID);
  // The track report names the visitor, so that the maker can join it with the web visit.
  GetReportDataStore().SetTrackId(WideToUtf8(visitorId));
  // Always true; failures show only in the log, the analytics values and an empty record.
  return true;
}

// --- Effective values: the server's when present, else the local one.

ServerRecord NuvMgr::PublishedServer() const {
  // Returns a copy so callers can read several fields consistently without holding the lock.
  std::lock_guard<std::mutex> hold(serverLock_);
  return server;
}

// Copies one member under the lock; field points to a ServerRecord member such as
// &ServerRecord::name.
std::u16string NuvMgr::ServerField(std::u16string ServerRecord::*field) const {
  std::lock_guard<std::mutex> hold(serverLock_);
  return server.*field;
}

namespace {
// Returns a reference to one argument; callers copy it into their return value in the same
// expression, while the temporary from ServerField still exists.
const std::u16string& Prefer(const std::u16string& server, const std::u16string& local) {
  return server.empty() ? local : server;
}
}  // namespace

std::u16string NuvMgr::EffectiveProductName() const {
  return Prefer(ServerField(&ServerRecord::name), ProductName);
}

// Values are taken only as pairs: both server fields, else both local fields, else an empty pair;
// a server version is never mixed with a local URL.
std::pair<std::u16string, std::u16string> NuvMgr::EffectiveDotnet() const {
  const ServerRecord published = PublishedServer();
  if (!published.netfx_minver.empty() && !published.netfxlite_url.empty())
    return {published.netfx_minver, published.netfxlite_url};
  if (!Dotnetminver.empty() && !Dotneturl.empty()) return {Dotnetminver, Dotneturl};
  return {};
}

std::u16string NuvMgr::EffectiveThankYouUrl() const {
  const std::u16string serverUrl = ServerField(&ServerRecord::install_url);
  // The server URL is used only when the local flag is exactly "0"; any other value, including
  // empty, keeps the local URL.
  if (InstallurlOnlyUseLocalUrl == u"0" && !serverUrl.empty()) return serverUrl;
  return InstallurlUrlInstall;
}

std::u16string NuvMgr::EffectiveBannerUrl() const {
  // No local fallback: an empty server banner URL stays empty.
  return ServerField(&ServerRecord::banner_url);
}
std::u16string NuvMgr::EffectiveLicenseUrl() const {
  return Prefer(ServerField(&ServerRecord::oiap_url), Url_License);
}
std::u16string NuvMgr::EffectiveLanguages() const {
  return Prefer(ServerField(&ServerRecord::languages), Languages);
}
// Only the local setting is consulted; the record holds no install time.
int NuvMgr::EffectiveInstallSeconds() const {
  return EffectiveInstallTime(InstallTime);
}
std::u16string NuvMgr::EffectiveUserAgreementUrl() const {
  return Prefer(ServerField(&ServerRecord::user_agreement_url), UserAgreementUrl);
}
std::u16string NuvMgr::EffectivePrivacyUrl() const {
  return Prefer(ServerField(&ServerRecord::privacy_agreement_url), PrivacyAgreementUrl);
}
std::u16string NuvMgr::EffectiveInstallErrorUrl() const {
  return Prefer(ServerField(&ServerRecord::install_error_url), InstallErrorUrl);
}
std::u16string NuvMgr::EffectiveJumpUrls() const {
  return Prefer(ServerField(&ServerRecord::Url_Jump), Url_Jump);
}
std::u16string NuvMgr::EffectiveCustomInstallPath() const {
  return Prefer(ServerField(&ServerRecord::custom_install_path), CustomInstallPath);
}
std::u16string NuvMgr::EffectiveAllowAdminPath() const {
  return Prefer(ServerField(&ServerRecord::is_allow_install_admin_path), IsAllowInstallAdminPath);
}
std::u16string NuvMgr::EffectiveNotSupportWin32() const {
  return Prefer(ServerField(&ServerRecord::not_support_win32), NotSupportWin32);
}

MainPackageSource NuvMgr::EffectiveMainPackage(bool x64) const {
  const ServerRecord published = PublishedServer();
  MainPackageSource source;
  if (x64)
    source = {published.download_url_x64, published.md5_64, published.history_md5_64,
              published.sha256_64, false};
  else
    source = {published.download_url, published.md5, published.history_md5_32, published.sha256,
              false};
  const std::u16string& onlyLocal = x64 ? DownurlX64OnlyUseLocalUrl : DownurlOnlyUseLocalUrl;
  // The local URL wins when the server gave none or the matching only-local flag is exactly "1";
  // it then carries no digests and local is true.
  if (source.url.empty() || onlyLocal == u"1")
    source = {x64 ? DownurlX64UrlDown : DownurlUrlDown, {}, {}, {}, true};
  return source;
}
