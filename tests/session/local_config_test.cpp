/*
 * Drives NuvMgr::LoadLocalXml against product documents placed by the SessionEnvTest fixture, then
 * checks what the load fills in. That covers the manager's string members, the dependent list and
 * install table, the derived config folder and install root, the published API base and the log
 * lines written. Each case that swaps the document through UseProductXml builds a fresh NuvMgr
 * afterwards, so the load reads the new text. The WOW64 override decides whether the 64-bit
 * download group is read, and the fixture clears it after every test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/folder_utils.h"
#include "platform/os/registry_store.h"
#include "platform/registry.h"
#include "http/api_base.h"
#include "session/nuv_mgr.h"
#include "session/session_env.h"
#include "xml/utf.h"

namespace {

// A product document with the given elements inside <Product>.
std::string Product(const std::string& inner) {
  // Every document carries the same brand, name and ProductID 4321, so a case varies only the
  // elements it passes; InstallRootFromCustomPathOrInstalledCopy depends on that brand, name and
  // id matching its registry key.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Product>\n"
         "<ProductBrand>NuvBrand</ProductBrand><ProductName>Demo</ProductName>"
         "<ProductID>4321</ProductID>" +
         inner + "</Product>\n";
}

// Adds only a TearDown that resets the WOW64 override, so a value forced by one test cannot leak
// into the next test's load.
class LocalConfigTest : public SessionEnvTest {
 protected:
  void TearDown() override {
    platform::OverrideIsWow64ForTest(std::nullopt);
    SessionEnvTest::TearDown();
  }
};

// Loads the shipped document with WOW64 forced on, so both download groups are read; ServerHost
// already ends in a slash and is published unchanged as the API base.
TEST_F(LocalConfigTest, ShippedConfigurationFillsTheMembers) {
  NuvMgr mgr;  // after SetUp: its Program Files folder is under the test's root
  // Must be set before LoadLocalXml, because the x64 download group is read only when this reports
  // true.
  platform::OverrideIsWow64ForTest(true);
  ASSERT_TRUE(mgr.LoadLocalXml());

  EXPECT_EQ(mgr.ProductSkin, u"blue");
  EXPECT_EQ(mgr.ProductBrand, u"Veltrin");
  EXPECT_EQ(mgr.ProductName, u"Capturo");
  EXPECT_EQ(mgr.ProductExe, u"Capturo");
  EXPECT_EQ(mgr.FoldBottom, u"1");
  EXPECT_EQ(mgr.IsAllowInstallAdminPath, u"1");
  EXPECT_EQ(mgr.ServerHost, u"https://platform.veltrin.example/");
  EXPECT_EQ(CurrentApiBase(), "https://platform.veltrin.example/");
  EXPECT_EQ(mgr.ProductID, u"10707");
  EXPECT_EQ(mgr.AppID, u"vtcapturo");
  EXPECT_EQ(mgr.Channel, u"official");
  EXPECT_EQ(mgr.DownurlOnlyUseLocalUrl, u"0");
  EXPECT_EQ(mgr.DownurlUrlDown, u"https://download.veltrin.example/capturo/capturo-setup-x86.run");
  EXPECT_EQ(mgr.DownurlX64UrlDown,
            u"https://download.veltrin.example/capturo/capturo-setup-x64.run");
  EXPECT_EQ(mgr.InstallTime, u"60");
  EXPECT_EQ(mgr.InstallurlUrlInstall, u"https://www.veltrin.example/capturo/installed");
  EXPECT_EQ(mgr.Url_License, u"https://www.veltrin.example/legal/capturo-license");
  EXPECT_EQ(mgr.Languages,
            u"English,Deutsch,Français,Italiano,Português,Español,日本語,中文繁體,中文简体,한국어");
  EXPECT_EQ(mgr.Url_Jump, u"https://www.veltrin.example/capturo/welcome");
  EXPECT_EQ(mgr.SceneCode, u"nuv_capturo_official");
  EXPECT_EQ(mgr.ClipboardAccess, u"0");

  // The shipped document lists one dependent; its ForceInstall text "false" becomes a false
  // forceInstall in the install table, keyed by its numeric id 10819.
  ASSERT_EQ(mgr.dependents.size(), 1u);
  const DependentItem& hub = mgr.dependents[0];
  EXPECT_EQ(hub.ProductID, u"10819");
  EXPECT_EQ(hub.ProductName, u"Veltrin Motif Hub");
  EXPECT_EQ(hub.ProductExe, u"VeltrinMotifHub");
  EXPECT_EQ(hub.Url_Downx64, u"https://download.veltrin.example/motifhub/motifhub-setup-x64.run");
  EXPECT_EQ(hub.ForceInstall, u"false");
  EXPECT_EQ(hub.ForkInstall, u"1");
  EXPECT_EQ(hub.md5, u"");
  ASSERT_TRUE(mgr.installTable.Get(10819).has_value());
  EXPECT_FALSE(mgr.installTable.Get(10819)->forceInstall);

  // Default drives: the larger one is not the system drive.
  EXPECT_EQ(mgr.configFolder, Utf8ToWide(DriveRoot("data") + "Veltrin/Download/"));
  // The run-config name is NUV_DOWNTASK_ plus the ProductID, e.g. 10707 gives
  // NUV_DOWNTASK_10707.xml, inside the config folder.
  EXPECT_EQ(mgr.runConfigPath, mgr.configFolder + u"NUV_DOWNTASK_10707.xml");
  // No installed copy is registered here, so the install root stays the Program Files folder under
  // the test prefix.
  EXPECT_EQ(mgr.installRoot, Utf8ToWide(Prefix() + "/opt/"));
  // The Channel read from the document is also stored where ReadDefaultChannel finds it.
  EXPECT_EQ(platform::ReadDefaultChannel(), u"official");

  // The plain entry line, then one line per dependent item with its ProductID in brackets.
  for (const char* line :
       {"[INFO] LoadLocalXml", "[INFO] LoadLocalXml, dependent.item pid=[10819]."})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_TRUE(Logged("[INFO] config folder=[" + DriveRoot("data") + "Veltrin/Download/]."));
}

// With WOW64 false, both members of the x64 group stay empty while the 32-bit URL is still read,
// so the two groups are handled independently.
TEST_F(LocalConfigTest, On32BitSystemsThe64BitGroupIsNotRead) {
  NuvMgr mgr;
  platform::OverrideIsWow64ForTest(false);
  ASSERT_TRUE(mgr.LoadLocalXml());
  EXPECT_EQ(mgr.DownurlX64UrlDown, u"");
  EXPECT_EQ(mgr.DownurlX64OnlyUseLocalUrl, u"");
  EXPECT_NE(mgr.DownurlUrlDown, u"");
}

// A host without a trailing slash gets one (…/api becomes …/api/), and an empty or absent host
// falls back to the environment's default host. An empty or absent licence URL becomes that
// default host plus "license", whatever ServerHost is. FoldBottom defaults to "1" in every case.
TEST_F(LocalConfigTest, ServerHostAndLicenceDefaults) {
  struct Case {
    std::string inner;
    std::u16string host;
    std::u16string license;
  };
  const Case cases[] = {
      {"<ServerHost>http://h.example/api</ServerHost>", u"http://h.example/api/",
       u"http://127.0.0.1:9/license"},
      {"<ServerHost>http://h.example/</ServerHost><Url_License></Url_License>",
       u"http://h.example/", u"http://127.0.0.1:9/license"},
      {"<Url_License>http://l.example/x</Url_License>", u"http://127.0.0.1:9/",
       u"http://l.example/x"},
      {"<ServerHost></ServerHost>", u"http://127.0.0.1:9/", u"http://127.0.0.1:9/license"},
  };
  for (const Case& c : cases) {
    // Each case replaces the document before a new NuvMgr is built, so no member carries over from
    // the previous case.
    UseProductXml(Product(c.inner));
    NuvMgr mgr;
    ASSERT_TRUE(mgr.LoadLocalXml()) << c.inner;
    EXPECT_EQ(mgr.ServerHost, c.host) << c.inner;
    // The API base published by the load must equal the normalised host, converted to UTF-8.
    EXPECT_EQ(CurrentApiBase(), WideToUtf8(c.host)) << c.inner;
    EXPECT_EQ(mgr.Url_License, c.license) << c.inner;
    EXPECT_EQ(mgr.FoldBottom, u"1");
  }
}

// Items lacking a ProductID or any download URL are dropped, and a Url_Downx64 alone is enough to
// keep one. Every item, dropped or kept, still writes its pid log line.
TEST_F(LocalConfigTest, DependentItemsNeedAnIdAndAPackage) {
  NuvMgr mgr;
  UseProductXml(Product(
      "<Dependent>"
      "<item><ProductID>1</ProductID></item>"                                       // no URL
      "<item><Url_Down>http://p/a</Url_Down></item>"                                // no id
      "<item><ProductID>2</ProductID><Url_Downx64>http://p/b</Url_Downx64></item>"  // x64 only
      "<item><ProductID>3</ProductID><Url_Down>http://p/c</Url_Down>"
      "<ForceInstall>true</ForceInstall><ProductArg>-a</ProductArg></item>"
      "<item><ProductID>3</ProductID><Url_Down>http://p/d</Url_Down><md5>ab</md5></item>"
      "</Dependent>"));
  ASSERT_TRUE(mgr.LoadLocalXml());

  // Of the five items, the one with id 1 and the id-less one are dropped; id 2 and both id 3 items
  // remain, in document order.
  ASSERT_EQ(mgr.dependents.size(), 3u);
  EXPECT_EQ(mgr.dependents[0].ProductID, u"2");
  EXPECT_EQ(mgr.dependents[1].Url_Down, u"http://p/c");
  EXPECT_EQ(mgr.dependents[1].ProductArg, u"-a");
  EXPECT_EQ(mgr.dependents[2].Url_Down, u"http://p/d");  // the same id twice: both kept
  EXPECT_EQ(mgr.dependents[2].ForceInstall, u"true");    // the default
  EXPECT_EQ(mgr.dependents[2].md5, u"");                 // the local document supplies no digests

  EXPECT_FALSE(mgr.installTable.Get(1).has_value());
  // With ForceInstall absent the default "true" applies, so id 2 is forced; both id 3 items are
  // forced, so this lookup holds whichever of them the table kept.
  EXPECT_TRUE(mgr.installTable.Get(2)->forceInstall);
  EXPECT_TRUE(mgr.installTable.Get(3)->forceInstall);

  // Five lines for five items, including the two dropped, which shows the log comes before the
  // filtering.
  EXPECT_EQ(CountLogged("[INFO] LoadLocalXml, dependent.item pid=["), 5);
  EXPECT_EQ(CountLogged("[INFO] LoadLocalXml, dependent.item pid=[]."), 1);
  EXPECT_EQ(CountLogged("[INFO] LoadLocalXml, dependent.item pid=[1]."), 1);
}

// The reader stub counts its calls, so each case shows whether the clipboard was read at all. Only
// Access 1 with a non-empty Keyword reads it. The text is kept only when it starts with the
// keyword, compared case-sensitively; a keyword longer than the text never matches.
TEST_F(LocalConfigTest, ClipboardIsReadOnlyWithAccessAndAKeyword) {
  int reads = 0;
  nuv::os::SetClipboardReader([&reads] {
    ++reads;
    return std::string("VT:promo-代码");
  });
  struct Case {
    std::string clipboard;
    int reads;
    std::u16string kept;
  };
  const Case cases[] = {
      {"<Access>1</Access><Keyword></Keyword>", 0, u""},
      {"<Access>1</Access>", 0, u""},
      {"<Access>0</Access><Keyword>VT:</Keyword>", 0, u""},
      {"<Access>1</Access><Keyword>VT:</Keyword>", 1, u"VT:promo-代码"},
      {"<Access>1</Access><Keyword>vt:</Keyword>", 1, u""},  // case-sensitive
      {"<Access>1</Access><Keyword>VT:promo-代码!</Keyword>", 1, u""},
  };
  for (const Case& c : cases) {
    // Reset per case because the stub and its counter outlive each NuvMgr.
    reads = 0;
    UseProductXml(Product("<Clipboard>" + c.clipboard + "</Clipboard>"));
    NuvMgr mgr;
    ASSERT_TRUE(mgr.LoadLocalXml());
    EXPECT_EQ(reads, c.reads) << c.clipboard;
    EXPECT_EQ(mgr.clipboardText, c.kept) << c.clipboard;
  }
}

// An installed copy of product 4321 is registered under the document's brand and name, then
// CustomInstallPath picks the install root. Empty or relative paths fall back to the part of the
// registered InstallPath before the brand folder (/srv/apps/NuvBrand/Demo/ gives /srv/apps/).
// %LocalAppData% expands to the user's local app-data folder when there is one. An existing
// absolute folder is used as given.
TEST_F(LocalConfigTest, InstallRootFromCustomPathOrInstalledCopy) {
  // An installed copy of product 4321 under the brand's folder.
  nuv::os::RegistryStore store;
  const std::u16string key = u"Software\\NuvBrand\\Demo";
  ASSERT_TRUE(store.CreateKey(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key));
  auto set = [&](const char16_t* name, const nuv::os::RegValue& v) {
    store.SetValue(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key, name, v);
  };
  set(u"PID", nuv::os::RegValue::Dword(4321));
  set(u"InstallInfo", nuv::os::RegValue::Sz(u"1"));
  set(u"InstallPath", nuv::os::RegValue::Sz(u"/srv/apps/NuvBrand/Demo/"));

  const std::u16string programFiles = Utf8ToWide(Prefix() + "/opt/");
  const std::u16string localAppData = platform::GetShellUserLocalAppData();
  const std::u16string existing = Utf8ToWide(Root() + "custom");
  struct Case {
    std::string custom;
    std::u16string root;
  };
  const Case cases[] = {
      {"", u"/srv/apps/"},
      {"%LocalAppData%", localAppData.empty() ? u"/srv/apps/" : localAppData},
      {WideToUtf8(existing), existing},
      {"relative/path", u"/srv/apps/"},
  };
  for (const Case& c : cases) {
    UseProductXml(Product("<CustomInstallPath>" + c.custom + "</CustomInstallPath>"));
    NuvMgr mgr;
    // Before the load the root is the Program Files default; only the load changes it.
    EXPECT_EQ(mgr.installRoot, programFiles);
    ASSERT_TRUE(mgr.LoadLocalXml());
    EXPECT_EQ(mgr.installRoot, c.root) << c.custom;
  }

  // The brand must be a whole path component, else Program Files stays.
  set(u"InstallPath", nuv::os::RegValue::Sz(u"/srv/NuvBrandX/Demo/"));
  UseProductXml(Product(""));
  NuvMgr mgr;
  ASSERT_TRUE(mgr.LoadLocalXml());
  // NuvBrandX holds the brand only as a prefix of a component, so the registered path is not used.
  EXPECT_EQ(mgr.installRoot, programFiles);
}

// Each failing stage returns false with its own error line, leaves configFolder empty and
// publishes no API base; the entry INFO line is still written every time, four in all.
TEST_F(LocalConfigTest, FailuresStopWithTheirLogLine) {
  struct Case {
    std::string file;  // written to the overlay folder
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"product.xml.missing", "", "[ERROR] LoadLocalXml, find failed!"},
      {"product.xml", "", "[ERROR] LoadLocalXml, size error!"},
      {"product.xml", "this is not xml <", "[ERROR] LoadLocalXml err 3"},
      {"product.xml", "<Products><ProductName>x</ProductName></Products>",
       "[ERROR] LoadLocalXml, not find product."},
  };
  for (const Case& c : cases) {
    // The marker file written by the first case is removed before each later case, so only that
    // case sees it.
    std::filesystem::remove(Root() + "res/product.xml.missing");
    UseResource(c.file, c.text);
    NuvMgr mgr;
    EXPECT_FALSE(mgr.LoadLocalXml()) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_EQ(mgr.configFolder, u"") << c.line;
    EXPECT_EQ(CurrentApiBase(), "") << "nothing is published: " << c.line;
  }
  EXPECT_EQ(CountLogged("[INFO] LoadLocalXml"), 4);
}

}  // namespace
