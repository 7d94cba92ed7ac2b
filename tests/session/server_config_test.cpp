/*
 * Drives NuvMgr::LoadServerXml against a local test server whose PlatformSide serves, per product,
 * runtime replies, static files, signatures and visitor ids. The manager builds the request URL
 * from its product context and reads the reply's downloader element into its server record. It
 * merges bind items into dependents and the install table, and records digests and the signature
 * state in the common analytics properties. The Effective getters then choose between server and
 * local values by the rules tested here. A refused or unusable reply leaves the local
 * configuration in force while LoadServerXml still returns true.
 */
#include "session/server_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "analytics/common_properties.h"
#include "platform/registry.h"
#include "reply_signer.h"
#include "session/nuv_mgr.h"
#include "session/session_env.h"
#include "testbed/platform_side.h"
#include "testbed/testbed.h"
#include "xml/utf.h"

namespace {

// The product id the server side is keyed by; it also appears as product_id in the runtime query.
constexpr const char* kProduct = "4321";

// Builds a reply whose runtime and bind contents sit inside vtrp/downloader, the path
// LoadServerXml reads.
std::string Runtime(const std::string& runtimeInner, const std::string& bindInner = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vtrp><downloader><runtime>" + runtimeInner +
         "</runtime><bind>" + bindInner + "</bind></downloader></vtrp>";
}

std::string Item(const std::string& pid, const std::string& url, const std::string& extra = {}) {
  return "<item><ProductID>" + pid + "</ProductID><Url_Down>" + url + "</Url_Down>" + extra +
         "</item>";
}

// A reply with SHA-256 digests, for the signing tests.
std::string SignedReply(const std::string& downloaderExtra = {}) {
  // 64 hex characters, the length of a SHA-256 digest.
  const std::string sha(64, 'a');
  // Lines end with CR LF. downloaderExtra lands before runtime, where the signing test places its
  // expires element, and the single bind item carries the same digest.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<vtrp><downloader>" + downloaderExtra +
         "<runtime><name>Server Name</name><download_url_x64>http://127.0.0.1:9/p.run"
         "</download_url_x64><md5_64>M64</md5_64><sha256_64>" +
         sha +
         "</sha256_64></runtime><bind><item><ProductID>500</ProductID><Url_Down>u</Url_Down>"
         "<sha256>" +
         sha + "</sha256></item></bind></downloader></vtrp>\r\n";
}

// A local dependent with its own URL, so local entries can be told from server ones after merging.
DependentItem Local(const std::u16string& pid, const std::u16string& name) {
  DependentItem item;
  item.ProductID = pid;
  item.ProductName = name;
  item.Url_Down = u"http://127.0.0.1:9/local-" + pid;
  return item;
}

class ServerConfigTest : public SessionEnvTest {
 protected:
  void SetUp() override {
    SessionEnvTest::SetUp();
    // The side is registered before the server starts.
    server_.AddSide(platform_);
    ASSERT_TRUE(server_.Start());
    // Reporting a 64-bit system makes the query say platform=win_x64. TearDown clears the
    // override.
    platform::OverrideIsWow64ForTest(true);
    mgr_.ProductBrand = u"NuvBrand";
    mgr_.ProductID = Utf8ToWide(kProduct);
    mgr_.ProductName = u"Demo";
    mgr_.SceneCode = u"scene_1";
    // With the trailing slash, the REST path is appended directly, as the logged URL shows.
    mgr_.ServerHost = Utf8ToWide(server_.BaseUrl() + "/");
  }
  void TearDown() override {
    platform::OverrideIsWow64ForTest(std::nullopt);
    SessionEnvTest::TearDown();
  }

  testbed::Server server_;
  std::shared_ptr<testbed::PlatformSide> platform_ = std::make_shared<testbed::PlatformSide>();
  NuvMgr mgr_;
};

TEST_F(ServerConfigTest, RuntimeQueryCarriesTheProductContext) {
  platform_->SetRuntimeXml(kProduct, Runtime("<version>9.1</version>"));
  ASSERT_TRUE(mgr_.LoadServerXml());

  const std::string sign = WideToUtf8(platform::GetOrCreateClientSign(u"NuvBrand"));
  // The parameters come in exactly this order: client sign, product id, downloader version, scene
  // code and platform.
  const std::string query = "client_sign=" + sign + "&product_id=4321&nuv=" +
                            WideToUtf8(DownloaderVersion(false)) +
                            "&scene_code=scene_1&platform=win_x64";
  ASSERT_EQ(platform_->RuntimeQueries().size(), 1u);
  EXPECT_EQ(platform_->RuntimeQueries()[0], query);
  EXPECT_TRUE(Logged("[INFO] LoadServerXml, url=[" + server_.BaseUrl() +
                     "/rest/v2/downloader/runtime/?" + query + "]."));
  EXPECT_EQ(mgr_.server.version, u"9.1");
  // The server version is also stored in the analytics property named xmlprodcutver.
  EXPECT_EQ(analytics::GetCommonProperties().Get("xmlprodcutver"), "9.1");
}

// With AppID and Channel both set, the reply is fetched as xml/<AppID>_<Channel>.xml in the folder
// of DownurlUrlDown, and no runtime query is made.
TEST_F(ServerConfigTest, StaticFileBesideThePackageWhenAppAndChannelAreSet) {
  mgr_.AppID = u"a1";
  mgr_.Channel = u"c2";
  mgr_.DownurlUrlDown = Utf8ToWide(server_.BaseUrl() + "/pkg/setup-x86.run");
  platform_->SetStaticFile("/pkg/xml/a1_c2.xml", Runtime("<name>From file</name>"));
  ASSERT_TRUE(mgr_.LoadServerXml());
  EXPECT_EQ(mgr_.server.name, u"From file");
  EXPECT_TRUE(platform_->RuntimeQueries().empty());
  EXPECT_TRUE(Logged("url=[" + server_.BaseUrl() + "/pkg/xml/a1_c2.xml]."));
}

TEST_F(ServerConfigTest, ServerValuesOverrideLocalOnesAndEmptyOnesDoNot) {
  mgr_.Url_License = u"local-license";
  mgr_.Languages = u"English";
  mgr_.UserAgreementUrl = u"local-ua";
  mgr_.PrivacyAgreementUrl = u"local-privacy";
  mgr_.InstallErrorUrl = u"local-error";
  mgr_.Url_Jump = u"local-jump";
  mgr_.CustomInstallPath = u"local-path";
  mgr_.IsAllowInstallAdminPath = u"1";
  mgr_.NotSupportWin32 = u"1";
  mgr_.Dotnetminver = u"4.0";
  mgr_.Dotneturl = u"local-netfx";
  // The server sends a name, license and jump URLs, an empty languages element, not_support_win32
  // of 0, a .NET minimum without its URL, three digests and a banner URL that already has a query.
  platform_->SetRuntimeXml(
      kProduct, Runtime("<name>Server Name</name><oiap_url>srv-license</oiap_url>"
                        "<languages></languages><Url_Jump>srv-jump</Url_Jump>"
                        "<not_support_win32>0</not_support_win32>"
                        "<netfx_minver>4.8</netfx_minver>"  // without its URL: the pair is local
                        "<md5>A</md5><history_md5_32>B</history_md5_32><md5_64>D</md5_64>"
                        "<banner_url>http://b/x?k=1</banner_url>"));
  ASSERT_TRUE(mgr_.LoadServerXml());
  EXPECT_TRUE(Logged("[INFO] LoadServerXml downloader.runtime."));

  EXPECT_EQ(mgr_.EffectiveProductName(), u"Server Name");
  EXPECT_EQ(mgr_.EffectiveLicenseUrl(), u"srv-license");
  // An empty server value does not replace the local one, so Languages stays English.
  EXPECT_EQ(mgr_.EffectiveLanguages(), u"English");
  // Values the server did not send fall back to the local ones.
  EXPECT_EQ(mgr_.EffectiveUserAgreementUrl(), u"local-ua");
  EXPECT_EQ(mgr_.EffectivePrivacyUrl(), u"local-privacy");
  EXPECT_EQ(mgr_.EffectiveInstallErrorUrl(), u"local-error");
  EXPECT_EQ(mgr_.EffectiveJumpUrls(), u"srv-jump");
  EXPECT_EQ(mgr_.EffectiveCustomInstallPath(), u"local-path");
  EXPECT_EQ(mgr_.EffectiveAllowAdminPath(), u"1");
  // A non-empty "0" from the server still overrides the local "1".
  EXPECT_EQ(mgr_.EffectiveNotSupportWin32(), u"0");
  // The .NET version and URL are taken as a pair: the server's 4.8 came without a URL, so both
  // stay local.
  EXPECT_EQ(mgr_.EffectiveDotnet(), std::make_pair(std::u16string(u"4.0"),
                                                   std::u16string(u"local-netfx")));
  // A banner URL that already has a query gets "&_t=" and a value appended.
  EXPECT_EQ(WideToUtf8(mgr_.EffectiveBannerUrl()).rfind("http://b/x?k=1&_t=", 0), 0u);
  // Digests are joined with commas in the order md5, history_md5_32, md5_64.
  EXPECT_EQ(analytics::GetCommonProperties().Get("serverxmlmd5"), "A,B,D");
}

TEST_F(ServerConfigTest, DotnetPairAndThankYouPageRules) {
  mgr_.server.netfx_minver = u"4.8";
  mgr_.server.netfxlite_url = u"srv-netfx";
  EXPECT_EQ(mgr_.EffectiveDotnet().second, u"srv-netfx");
  mgr_.server = {};
  // With both server and local .NET values empty, the pair is empty.
  EXPECT_EQ(mgr_.EffectiveDotnet(), (std::pair<std::u16string, std::u16string>{}));

  mgr_.InstallurlUrlInstall = u"local-thanks";
  mgr_.server.install_url = u"srv-thanks";
  // The server's thank-you page wins only when InstallurlOnlyUseLocalUrl is exactly "0". Both the
  // empty text and " 0" with a space keep the local page, so this is a text match, not a number
  // parse.
  for (const auto& [onlyLocal, expected] :
       {std::pair{u"0", u"srv-thanks"}, {u"1", u"local-thanks"}, {u"", u"local-thanks"},
        {u" 0", u"local-thanks"}}) {
    mgr_.InstallurlOnlyUseLocalUrl = onlyLocal;
    EXPECT_EQ(mgr_.EffectiveThankYouUrl(), expected) << WideToUtf8(onlyLocal);
  }
}

TEST_F(ServerConfigTest, MainPackageFollowsOnlyUseLocalUrl) {
  mgr_.DownurlUrlDown = u"local86";
  mgr_.DownurlX64UrlDown = u"local64";
  mgr_.server.download_url = u"srv86";
  mgr_.server.md5 = u"m";
  mgr_.server.history_md5_32 = u"h";
  mgr_.server.download_url_x64 = u"srv64";
  mgr_.server.md5_64 = u"m64";

  // Without an OnlyUseLocalUrl flag, the server's URL and digests for the architecture are used
  // and local is false.
  MainPackageSource p = mgr_.EffectiveMainPackage(false);
  EXPECT_EQ(p.url, u"srv86");
  EXPECT_EQ(p.md5, u"m");
  EXPECT_EQ(p.history, u"h");
  EXPECT_FALSE(p.local);

  // The x64 flag switches only that architecture to its local URL, which carries no digests.
  mgr_.DownurlX64OnlyUseLocalUrl = u"1";
  p = mgr_.EffectiveMainPackage(true);
  EXPECT_EQ(p.url, u"local64");
  EXPECT_TRUE(p.md5.empty() && p.history.empty() && p.local);

  // An empty server URL also falls back to the local one, again without digests.
  mgr_.server.download_url.clear();
  p = mgr_.EffectiveMainPackage(false);
  EXPECT_EQ(p.url, u"local86");
  EXPECT_TRUE(p.md5.empty() && p.local);
}

TEST_F(ServerConfigTest, BindItemsMergeByProductId) {
  mgr_.dependents = {Local(u"100", u"first"), Local(u"200", u"second")};
  platform_->SetRuntimeXml(
      kProduct,
      Runtime("", Item("100", "srv-100-a", "<md5>X</md5><history_md5_64>Y</history_md5_64>"
                                           "<ForceInstall>false</ForceInstall>") +
                      Item("300", "srv-300") +
                      "<item><ProductID>400</ProductID></item>"  // no URL
                      "<item><Url_Down>srv-none</Url_Down></item>" +  // no id
                      Item("100", "srv-100-b")));  // a duplicate replaces the earlier server item
  ASSERT_TRUE(mgr_.LoadServerXml());

  // Local 200 survives and server 300 follows. Server 100 replaces both the local 100 and the
  // earlier server 100 and is placed last. Items missing an id or a URL are dropped.
  ASSERT_EQ(mgr_.dependents.size(), 3u);
  EXPECT_EQ(mgr_.dependents[0].ProductName, u"second");
  EXPECT_EQ(mgr_.dependents[1].Url_Down, u"srv-300");
  EXPECT_EQ(mgr_.dependents[2].Url_Down, u"srv-100-b");
  // Every item is logged, dropped ones included, five in all.
  EXPECT_EQ(CountLogged("[INFO] LoadServerXml bind.item pid="), 5);
  EXPECT_TRUE(Logged("[INFO] LoadServerXml bind.item pid=[400]."));

  ASSERT_TRUE(mgr_.installTable.Get(300).has_value());
  // ForceInstall is true when the item does not set it.
  EXPECT_TRUE(mgr_.installTable.Get(300)->forceInstall);
  EXPECT_FALSE(mgr_.installTable.Get(400).has_value());
  // The last accepted item for an id wins in the install table as in the list.
  ASSERT_TRUE(mgr_.installTable.Get(100).has_value());
  // The later 100 item set neither ForceInstall nor digests, so its entry has forceInstall true
  // and an empty md5 list.
  EXPECT_TRUE(mgr_.installTable.Get(100)->forceInstall);
  EXPECT_EQ(mgr_.installTable.Get(100)->md5List, u"");
}

TEST_F(ServerConfigTest, BindDigestsAreRecordedForTheTask) {
  platform_->SetRuntimeXml(
      kProduct, Runtime("", Item("500", "u", "<md5>A</md5><md5_64>D</md5_64>"
                                             "<history_md5_64>C</history_md5_64>"
                                             "<ForceInstall>false</ForceInstall>")));
  ASSERT_TRUE(mgr_.LoadServerXml());
  ASSERT_TRUE(mgr_.installTable.Get(500).has_value());
  EXPECT_FALSE(mgr_.installTable.Get(500)->forceInstall);
  // The list follows the order md5, history_md5_64, md5_64 whatever the element order in the
  // reply, giving "A,C,D".
  EXPECT_EQ(mgr_.installTable.Get(500)->md5List, u"A,C,D");
}

// Every unusable reply: true, the local configuration stays in force, a log line tells why.
TEST_F(ServerConfigTest, BadRepliesLeaveTheRecordEmpty) {
  // The bind content of the reply that has a downloader but no runtime. That item is still merged,
  // giving one dependent.
  const std::string local = "<item><ProductID>100</ProductID><Url_Down>u</Url_Down></item>";
  struct Case {
    const char* what;
    std::string body;
    const char* logLine;
    bool bannerStamped;  // "downloader" present: the banner still gets its parameter
  } cases[] = {
      {"empty", "", "[WARN] LoadServerXml, unusable reply", false},
      {"truncated", Runtime("<name>X</name>").substr(0, 60), "[WARN] LoadServerXml, unusable reply",
       false},
      {"not xml", "{\"code\":500}", "[WARN] LoadServerXml, unusable reply", false},
      {"no downloader", "<vtrp><other><runtime><name>X</name></runtime></other></vtrp>",
       "[WARN] LoadServerXml, no downloader element.", false},
      {"absurd size", std::string(kMaxServerReplyBytes + 1, ' '),
       "[WARN] LoadServerXml, reply too large", false},
      {"no runtime", "<vtrp><downloader><bind>" + local + "</bind></downloader></vtrp>", nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NuvMgr mgr;
    mgr.ProductID = mgr_.ProductID;
    mgr.ServerHost = mgr_.ServerHost;
    mgr.ProductName = u"Demo";
    platform_->SetRuntimeXml(kProduct, c.body);
    // LoadServerXml returns true even for these replies. The local name stays in force and the
    // server record's name remains empty.
    EXPECT_TRUE(mgr.LoadServerXml());
    EXPECT_EQ(mgr.EffectiveProductName(), u"Demo");
    EXPECT_TRUE(mgr.server.name.empty());
    if (c.logLine) {
      EXPECT_TRUE(Logged(c.logLine));
    }
    // Once the downloader element was read, the empty banner URL still gets "?_t=" at its start.
    EXPECT_EQ(mgr.server.banner_url.rfind(u"?_t=", 0) == 0, c.bannerStamped);
    EXPECT_EQ(mgr.dependents.size(), c.bannerStamped ? 1u : 0u);
  }
}

TEST_F(ServerConfigTest, NoReplyAtAll) {
  // The request to this host fails, as the warning with its code shows.
  mgr_.ServerHost = u"http://127.0.0.1:9/";
  mgr_.Languages = u"English";
  EXPECT_TRUE(mgr_.LoadServerXml());
  EXPECT_TRUE(Logged("[WARN] LoadServerXml, request failed, code=["));
  EXPECT_EQ(mgr_.EffectiveLanguages(), u"English");
  EXPECT_TRUE(mgr_.visitorId.empty());
}

TEST_F(ServerConfigTest, VisitorIdFromTheProductWebService) {
  platform_->SetVisitorReply(kProduct, "{\"code\":0,\"msg\":\"ok\",\"data\":\"vis-42\"}");
  // The id is requested at /api/v1/prodweb/trk with pid and os=Windows, and both the URL and the
  // raw reply are logged.
  EXPECT_EQ(FetchVisitorId(server_.BaseUrl(), mgr_.ProductID), u"vis-42");
  EXPECT_TRUE(Logged("[INFO] get tid: " + server_.BaseUrl() +
                     "/api/v1/prodweb/trk?pid=4321&os=Windows"));
  EXPECT_TRUE(Logged("[INFO] response tid: {\"code\":0,"));
  EXPECT_EQ(FetchVisitorId(server_.BaseUrl(), u"999"), u"");  // {"code":1}

  // VisitorIdFromReply takes data only when "code":0 comes before it and its string is closed. An
  // empty string gives an empty id.
  for (const auto& [reply, expected] :
       {std::pair{"{\"code\":0,\"data\":\"\"}", u""},
        {"{\"data\":\"x\",\"code\":0}", u""},  // data before the code
        {"{\"code\":0,\"data\":\"cut", u""},
        {"{\"code\":0,\"data\":\"abc\"}", u"abc"}})
    EXPECT_EQ(VisitorIdFromReply(reply), expected) << reply;
}

// With a key pinned the reply is used only when a pinned key signed it and it has not expired;
// otherwise it counts as a reply that could not be read (the local configuration stays in force),
// with a log line and the analytics property "serverxmlsign" saying why. With no key pinned the
// reply is used as before and its SHA-256 digests are ignored.
TEST_F(ServerConfigTest, PinnedKeysDecideWhetherTheReplyIsUsed) {
  const reply_signer::KeyPtr key1 = reply_signer::GenerateKey();
  const reply_signer::KeyPtr key2 = reply_signer::GenerateKey();
  const reply_signer::KeyPtr stranger = reply_signer::GenerateKey();
  ASSERT_TRUE(key1 && key2 && stranger);
  const auto Sign = [](const reply_signer::KeyPtr& key, const std::string& id,
                       const std::string& bytes) {
    return reply_signer::SignatureLine(key.get(), id, bytes);
  };
  const std::string both = reply_signer::PinnedKeyElement(key1.get(), "k1") +
                           reply_signer::PinnedKeyElement(key2.get(), "k2");
  const std::string good = SignedReply();
  std::string changed = good;
  // Lowers one letter of the served reply, while the signature stays the one made over the
  // original bytes.
  changed[changed.find("Server Name")] = 's';
  // The expires element goes inside downloader, before runtime, and so is part of the signed
  // bytes.
  const std::string expired = SignedReply("<expires>2000-01-01T00:00:00Z</expires>");
  const std::string later = SignedReply("<expires>2999-01-01T00:00:00Z</expires>");
  const std::string badExpiry = SignedReply("<expires>tomorrow</expires>");
  struct Case {
    const char* what;
    std::string pinned;     // <Key> elements
    std::string reply;      // served
    std::string signature;  // served at .sig; empty: 404
    const char* state;      // "serverxmlsign"; "" none
    bool used;
  } cases[] = {
      {"pinned key, good signature", both, good, Sign(key1, "k1", good), "verified", true},
      {"second pinned key", both, good, Sign(key2, "k2", good), "verified", true},
      {"missing signature", both, good, "", "missing", false},
      {"wrong key under a pinned id", both, good, Sign(stranger, "k1", good), "bad signature",
       false},
      {"key not pinned", both, good, Sign(stranger, "old", good), "unknown key", false},
      {"a byte of the reply changed", both, changed, Sign(key1, "k1", good), "bad signature",
       false},
      {"unreadable signature", both, good, "ed25519 k1 short\n", "unreadable", false},
      {"expired", both, expired, Sign(key1, "k1", expired), "expired", false},
      {"unreadable expiry", both, badExpiry, Sign(key1, "k1", badExpiry), "bad expiry", false},
      {"not yet expired", both, later, Sign(key2, "k2", later), "verified", true},
      {"only the second key pinned", reply_signer::PinnedKeyElement(key2.get(), "k2"), good,
       Sign(key1, "k1", good), "unknown key", false},
      {"no key pinned: as before, unsigned", "", good, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pinned table is replaced each round; with no Key elements it pins nothing.
    UseResource("reply_keys.xml", "<ReplyKeys>" + c.pinned + "</ReplyKeys>");
    platform_->SetRuntimeXml(kProduct, c.reply);
    platform_->SetRuntimeSignature(kProduct, c.signature);
    // Reset each round, so a value left by the previous case cannot satisfy the check.
    analytics::GetCommonProperties().SetText("serverxmlsign", "");
    // The one log line expected: none when nothing was pinned, the INFO line with the key id when
    // the reply was used, and otherwise the WARN line naming the state.
    const std::string line =
        !*c.state ? std::string()
        : c.used  ? std::string("[INFO] LoadServerXml, reply signed, key=[k")
                 : std::string("[WARN] LoadServerXml, reply refused, signature=[") + c.state + "].";
    // The log keeps earlier rounds, so counts are compared before and after the call.
    const int before = line.empty() ? 0 : CountLogged(line);
    const int beforeAny = CountLogged("LoadServerXml, reply ");

    NuvMgr mgr;
    mgr.ProductBrand = u"NuvBrand";
    mgr.ProductID = Utf8ToWide(kProduct);
    mgr.ProductName = u"Local Name";
    mgr.ServerHost = Utf8ToWide(server_.BaseUrl() + "/");
    EXPECT_TRUE(mgr.LoadServerXml());

    EXPECT_EQ(analytics::GetCommonProperties().Get("serverxmlsign"), c.state);
    EXPECT_EQ(mgr.EffectiveProductName(), c.used ? u"Server Name" : u"Local Name");
    EXPECT_EQ(mgr.dependents.size(), c.used ? 1u : 0u);
    // A refused reply leaves the main package to the local configuration, digests and all.
    EXPECT_EQ(mgr.EffectiveMainPackage(true).md5, c.used ? u"M64" : u"");
    // SHA-256 digests count only from a signed reply.
    const bool signedUse = c.used && !c.pinned.empty();
    EXPECT_EQ(mgr.EffectiveMainPackage(true).sha256, signedUse ? std::u16string(64, u'a') : u"");
    if (c.used) {
      EXPECT_EQ(mgr.dependents[0].sha256, signedUse ? std::u16string(64, u'a') : u"");
    }
    if (!line.empty()) {
      EXPECT_EQ(CountLogged(line) - before, 1);
    }
    // Exactly one line about the reply per round when keys are pinned, none otherwise.
    EXPECT_EQ(CountLogged("LoadServerXml, reply ") - beforeAny, line.empty() ? 0 : 1);
  }
}

TEST(ServerConfigValues, InstallTimeWindow) {
  // The window accepts 120 to 600 seconds, read from the leading digits. Anything outside that
  // range, unreadable, overflowing or negative gives 240, so 90 is not raised to 120, while "300s"
  // reads as 300.
  for (const auto& [text, seconds] :
       {std::pair{u"90", 240}, {u"120", 120}, {u"600", 600}, {u"601", 240}, {u"", 240},
        {u"abc", 240}, {u"300s", 300}, {u"99999999999999999999", 240}, {u"-300", 240}})
    EXPECT_EQ(EffectiveInstallTime(text), seconds) << WideToUtf8(text);
}

TEST(ServerConfigValues, RuntimeUrlForms) {
  // With an AppID and a Channel, the package URL's last segment is replaced by the xml file name
  // and the host is not used.
  EXPECT_EQ(ServerConfigUrl(u"a1", u"c2", u"https://d.example/cap/setup.run", u"h/", u"s", u"1",
                            u"3.0.5", u"sc", false),
            u"https://d.example/cap/xml/a1_c2.xml");
  // With the channel empty, the REST runtime URL is built on the host instead, with its query in
  // fixed order; false here gives platform=win_x86.
  EXPECT_EQ(ServerConfigUrl(u"a1", u"", u"x/y", u"https://p.example/", u"S", u"10707", u"3.1.2",
                            u"sc", false),
            u"https://p.example/rest/v2/downloader/runtime/?client_sign=S&product_id=10707"
            u"&nuv=3.1.2&scene_code=sc&platform=win_x86");
}

}  // namespace
