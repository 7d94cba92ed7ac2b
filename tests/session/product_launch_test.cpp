// Starting the installed product and the companion, and the follow-up pages: every launch is a
// real process (a recording script) found through the real registry store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analytics/common_properties.h"
#include "platform/browser_lookup.h"
#include "platform/os/registry_store.h"
#include "session/nuv_mgr.h"
#include "session/server_config.h"
#include "session/session_env.h"
#include "support/other_user.h"
#include "support/patience.h"
#include "xml/utf.h"

namespace {

using nuv::os::Hive;
using nuv::os::RegistryStore;
using nuv::os::RegValue;
using nuv::os::View;

// Prefix of the keys whose default value names a browser program by its executable name;
// RegisterAppPath appends that name.
constexpr char16_t kAppPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// Key whose default value is a command line with the program quoted; FindPreferredBrowser takes
// that quoted program when no App Paths entry qualifies.
constexpr char16_t kOperaCommand[] =
    u"Software\\Classes\\Applications\\opera.exe\\shell\\open\\command";

// Puts a bin folder first on PATH and fills it with recorder scripts, so each program started by
// the code under test leaves a line in a .rec file instead of doing its real work.
class ProductLaunchTest : public SessionEnvTest {
 protected:
  void SetUp() override {
    SessionEnvTest::SetUp();
    std::filesystem::create_directories(dir_.Path() + "bin");
    // Whatever a test does, the desktop's own handler never runs: ours records instead.
    xdgOpen_ = Recorder("xdg-open");
    const char* path = getenv("PATH");
    // bin goes before the inherited PATH so the recorders shadow real programs of the same name;
    // when PATH is unset, bin is the whole search path.
    pathEnv_ = std::make_unique<ScopedEnv>(
        "PATH", dir_.Path() + "bin" + (path ? std::string(":") + path : std::string()));
  }

  // A program that appends "<working folder>|<arg>|<arg>..." as one line to <name>.rec.
  std::string Recorder(const std::string& name) {
    const std::string program = dir_.Path() + "bin/" + name;
    WriteWholeFile(program,
                   "#!/bin/sh\nline=\"$(pwd -P)\"\nfor a in \"$@\"; do line=\"$line|$a\"; "
                   "done\nprintf '%s\\n' \"$line\" >> '" +
                       RecordFile(name) + "'\n");
    // Without the execute bits the launch would fail; the plain-file case in PreferredBrowserOrder
    // depends on exactly that.
    chmod(program.c_str(), 0755);
    return program;
  }
  std::string RecordFile(const std::string& name) const { return dir_.Path() + name + ".rec"; }

  // The recorded lines once there are at least count of them, or what there is at the deadline.
  std::vector<std::string> WaitForRecords(const std::string& name, size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + Patience(std::chrono::seconds(10));
    std::vector<std::string> lines;
    for (;;) {
      // The whole file is re-read each round because the launched process appends to it on its own
      // schedule.
      lines.clear();
      std::istringstream in(ReadWholeFile(RecordFile(name)));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The arguments of a recorded line, without its working folder.
  static std::string Args(const std::string& line) {
    // E.g. "/tmp/x|-mode|a b" gives "|-mode|a b": the leading bar stays, and a line with no
    // arguments gives an empty string.
    const size_t bar = line.find('|');
    return bar == std::string::npos ? std::string() : line.substr(bar);
  }
  static bool HasArgs(const std::vector<std::string>& lines, const std::string& args) {
    for (const std::string& line : lines)
      if (Args(line) == args) return true;
    return false;
  }

  // Creates the key, then writes text as its unnamed default value; a failing ASSERT_TRUE here
  // ends only this helper, not the calling test.
  static void SetDefault(Hive hive, View view, const std::u16string& key, const std::string& text) {
    const RegistryStore store;
    ASSERT_TRUE(store.CreateKey(hive, view, key));
    ASSERT_TRUE(store.SetValue(hive, view, key, u"", RegValue::Sz(Utf8ToWide(text))));
  }
  static void RegisterAppPath(const std::u16string& exe, const std::string& program,
                              View view = View::Default) {
    SetDefault(Hive::LocalMachine, view, kAppPaths + exe, program);
  }

  // The task is owned by mgr.tasks; the returned reference stays valid as more tasks are added
  // because each task lives in its own unique_ptr.
  NuvTask& AddTask(NuvMgr& mgr, int32_t id, int32_t type) {
    auto task = std::make_unique<NuvTask>();
    task->id = id;
    task->type = type;
    mgr.tasks.push_back(std::move(task));
    return *mgr.tasks.back();
  }

  // Path of the recorder standing in for the desktop's page handler; one test deletes it to get
  // the no-handler result.
  std::string xdgOpen_;

 private:
  std::unique_ptr<ScopedEnv> pathEnv_;
};

// The product started is the task whose id matches StartupProduct, even with a decoy task placed
// first. It runs with its install folder as working folder, and productArg is split like a command
// line, so quotes keep "a b" as one argument.
TEST_F(ProductLaunchTest, StartProductRunsTheProductInItsFolderWithItsArgument) {
  const struct {
    std::u16string arg;
    std::string recordedArgs;
  } cases[] = {
      {u"", ""},  // the desktop's way of starting it: no parameters
      {u"-mode \"a b\"", "|-mode|a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.arg));
    // Cleared per case so the single expected line is this case's own.
    std::filesystem::remove(RecordFile("product"));
    const std::string folder = dir_.Path() + "install";
    std::filesystem::create_directories(folder);
    NuvMgr mgr(nullptr);
    mgr.StartupProduct = u"1234";
    AddTask(mgr, 77, kTaskProduct);
    NuvTask& task = AddTask(mgr, 1234, kTaskProduct);
    task.productPath = Utf8ToWide(Recorder("product"));
    task.productArg = c.arg;
    task.installFolder = Utf8ToWide(folder);

    EXPECT_TRUE(mgr.StartProduct());
    const std::vector<std::string> lines = WaitForRecords("product", 1);
    ASSERT_EQ(lines.size(), 1u);
    // canonical is needed because the recorder prints pwd -P, which resolves links in the folder
    // path.
    EXPECT_EQ(lines[0], std::filesystem::canonical(folder).string() + c.recordedArgs);
    // The log shows the folder as given, while the recording above shows it resolved.
    EXPECT_TRUE(Logged("[INFO] startup ret=[42]:\n product=[" + WideToUtf8(task.productPath) +
                       "] \n arg=[" + WideToUtf8(c.arg) + "] \n dir=[" + folder + "]"));
    // The start code is also stored as the prodstartcode analytics property.
    EXPECT_EQ(analytics::GetCommonProperties().Get("prodstartcode"), "42");
  }
}

// With no task matching StartupProduct, nothing is started or logged. A matching task whose
// program path does not exist is logged with code 2 and answers false.
TEST_F(ProductLaunchTest, StartProductWithoutItsTaskOrWithAMissingProgramFails) {
  NuvMgr mgr(nullptr);
  mgr.StartupProduct = u"1234";
  AddTask(mgr, 99, kTaskProduct).productPath = Utf8ToWide(Recorder("product"));
  EXPECT_FALSE(mgr.StartProduct());
  EXPECT_FALSE(Logged("startup ret="));

  NuvTask& task = AddTask(mgr, 1234, kTaskProduct);
  task.productPath = Utf8ToWide(dir_.Path() + "missing/product");
  EXPECT_FALSE(mgr.StartProduct());
  EXPECT_TRUE(Logged("[INFO] startup ret=[2]:"));
  EXPECT_EQ(analytics::GetCommonProperties().Get("prodstartcode"), "2");
}

// The install folder lay where another account could reach it, and that account swapped the
// installed program or its folder after the setup ended: the product is not started, as root or
// as anyone.
TEST_F(ProductLaunchTest, StartProductRefusesAProgramSomeoneElseCouldHaveChanged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
  // Each case sets the mode of the folder above the install folder and makes one change as the
  // other account; the expected warning names the first path refused and why.
  const struct {
    const char* name;
    mode_t mode;  // of the folder above the install folder
    void (*plant)(const std::string& above, const std::string& program);
    const char* at;  // the level refused, below that folder
    const char* why;
  } cases[] = {
      {"the install folder inside another account's folder open to all", 0777,
       [](const std::string& above, const std::string&) { other_user::Give(above); }, "",
       ": owned by uid 65534"},
      {"the install folder swapped for a link in a folder like /tmp", 01777,
       [](const std::string& above, const std::string& program) {
         // The install folder is moved aside and replaced by a link the other account owns, so the
         // path given to the task now passes through a link.
         const std::string folder = program.substr(0, program.rfind('/'));
         std::filesystem::rename(folder, above + "/moved");
         other_user::PlantLink(folder, above + "/moved");
         other_user::Give(folder);
       },
       "/Capturo", ": a link"},
      {"the program swapped for another account's", 0755,
       [](const std::string&, const std::string& program) { other_user::Give(program); },
       "/Capturo/product", ": owned by uid 65534"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string above = dir_.Path() + "above";
    std::filesystem::remove_all(above);
    std::filesystem::create_directories(above + "/Capturo");
    // chmod comes after create_directories so the mode is exact: 01777 is writable by all with the
    // sticky bit, 0777 is writable by all without it.
    chmod(above.c_str(), c.mode);
    const std::string program = above + "/Capturo/product";
    std::filesystem::copy_file(Recorder("product"), program);
    // Removed so the exists check below proves the refused program never ran.
    std::filesystem::remove(RecordFile("product"));
    c.plant(above, program);

    NuvMgr mgr(nullptr);
    mgr.StartupProduct = u"1234";
    NuvTask& task = AddTask(mgr, 1234, kTaskProduct);
    task.productPath = Utf8ToWide(program);
    task.installFolder = Utf8ToWide(above + "/Capturo/");
    EXPECT_FALSE(mgr.StartProduct());
    EXPECT_TRUE(Logged("[WARN] program=[" + program + "] refused (" + above + c.at + c.why + ")."))
        << LogText();
    // A refusal still stores code 5; the startup line with that code is counted once per case
    // after the loop.
    EXPECT_EQ(analytics::GetCommonProperties().Get("prodstartcode"), "5");
    EXPECT_FALSE(std::filesystem::exists(RecordFile("product")));
  }
  EXPECT_EQ(CountLogged("[INFO] startup ret=[5]:"), 3);
}

// StartCompanion reads InstallName under the companion key and starts it with the float-mode
// switch; the recorder's launch shows the missing file in the 64-bit view was passed over for the
// 32-bit one.
TEST_F(ProductLaunchTest, StartCompanionTakesTheRegisteredProgram) {
  const std::string companion = Recorder("companion");
  const RegistryStore store;
  const std::u16string key = u"Software\\Veltrin\\Veltrin Motif Hub";
  // The 64-bit record names a file that is gone; the 32-bit one is the program.
  ASSERT_TRUE(store.CreateKey(Hive::LocalMachine, View::Bit64, key));
  ASSERT_TRUE(store.SetValue(Hive::LocalMachine, View::Bit64, key, u"InstallName",
                             RegValue::Sz(Utf8ToWide(dir_.Path() + "gone"))));
  ASSERT_TRUE(store.CreateKey(Hive::LocalMachine, View::Bit32, key));
  ASSERT_TRUE(store.SetValue(Hive::LocalMachine, View::Bit32, key, u"InstallName",
                             RegValue::Sz(Utf8ToWide(companion))));
  NuvMgr mgr(nullptr);
  mgr.StartCompanion();
  const std::vector<std::string> lines = WaitForRecords("companion", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Args(lines[0]), "|-startmodel:floatmode");
  EXPECT_TRUE(Logged("[INFO] startup mhb ret=[42]:\n product=[" + companion +
                     "] \n arg=[-startmodel:floatmode]"));
  EXPECT_EQ(analytics::GetCommonProperties().Get("prodstartcode"), "42");
}

TEST(PageAddressTest, ValidAddressRule) {
  const struct {
    std::u16string url;
    bool valid;
  } cases[] = {
      {u"http://a", true},   {u"http://", false},         {u"https://", false},
      {u"https://a", true},  {u" h t t p://a ", true},    {u"ftp://a.example", false},
      {u"HTTP://a", false},  {u"http:/ /a", true},        {u"", false},
      {u"https:// ", false}, {u"www.example.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NuvMgr::IsValidPageUrl(c.url), c.valid) << WideToUtf8(c.url);
}

// The follow-up query is client_sign from the current-user key, the product id, installtime,
// product_version, the downloader version and the scene code, in that order. versionIn checks the
// fixed head and tail and returns the version between them.
TEST_F(ProductLaunchTest, FollowUpQueryNamesWhoInstalledWhat) {
  const RegistryStore store;
  const std::u16string signKey = u"Software\\Veltrin\\Veltrin Helper Compact\\";
  ASSERT_TRUE(store.CreateKey(Hive::CurrentUser, View::Default, signKey));
  ASSERT_TRUE(store.SetValue(Hive::CurrentUser, View::Default, signKey, u"ClientSign",
                             RegValue::Sz(u"{sign-1G}")));
  NuvMgr mgr(nullptr);
  mgr.ProductBrand = u"Veltrin";
  mgr.ProductID = u"1234";
  mgr.SceneCode = u"sc9";
  mgr.server.version = u"5.0";
  const std::string head = "client_sign={sign-1G}&m_nProductID=1234&installtime=";
  const std::string tail =
      "&nuv_version=" + WideToUtf8(DownloaderVersion(true)) + "&scene_code=sc9";

  auto versionIn = [&](const std::u16string& query) {
    const std::string q = WideToUtf8(query);
    EXPECT_EQ(q.rfind(head, 0), 0u) << q;
    const size_t at = q.find("&product_version=");
    const size_t end = q.find("&nuv_version=");
    if (at == std::string::npos || end == std::string::npos) return std::string("?");
    EXPECT_EQ(q.substr(end), tail);
    // installtime is the current time in seconds since the epoch, accepted within 5 seconds of
    // now.
    const long long when = std::stoll(q.substr(head.size(), at - head.size()));
    EXPECT_LE(std::llabs(when - static_cast<long long>(std::time(nullptr))), 5);
    // 17 is the length of "&product_version=", so the slice is just the version text.
    return q.substr(at + 17, end - at - 17);
  };

  EXPECT_EQ(versionIn(mgr.FollowUpQuery()), "5.0");  // no product task: the server's version
  AddTask(mgr, 1, kTaskDependent).SetPackageVersion(u"9.9");
  // The version comes from the kTaskProduct task, not from the dependent added before it.
  AddTask(mgr, 1234, kTaskProduct).SetPackageVersion(u"2.1.0");
  EXPECT_EQ(versionIn(mgr.FollowUpQuery()), "2.1.0");
  mgr.forkMode = true;  // the fork instance installs the dependents
  EXPECT_EQ(versionIn(mgr.FollowUpQuery()), "9.9");
}

// Jump pages come from the server's Url_Jump split on ';', and the local Url_Jump is not opened.
// Empty pieces are skipped silently and an invalid piece is warned about once. Each valid page,
// then the thank-you page, gets the follow-up query added after '?' or, when it already has a
// query, after '&'.
TEST_F(ProductLaunchTest, FollowUpPagesOpenEveryValidJumpPageThenTheThankYouPage) {
  RegisterAppPath(u"chrome.exe", Recorder("chrome"));
  NuvMgr mgr(nullptr);
  mgr.ProductID = u"1234";
  mgr.Url_Jump = u"http://local.example/ignored";
  mgr.server.Url_Jump = u"http://a.example/x;not a url;;https://b.example/y?k=1";
  mgr.InstallurlUrlInstall = u"https://t.example/done?from=nuv";
  const std::string q = WideToUtf8(mgr.FollowUpQuery());
  const std::string stamp = "&installtime=";
  // Only the part before the time stamp is compared, since the time can differ between this call
  // and the one inside OpenFollowUpPages.
  const std::string base = q.substr(0, q.find(stamp));

  EXPECT_TRUE(mgr.OpenFollowUpPages());
  // Two jump pages plus the thank-you page; their order is not checked.
  const std::vector<std::string> lines = WaitForRecords("chrome", 3);
  ASSERT_EQ(lines.size(), 3u);
  for (const char* prefix :
       {"|http://a.example/x?", "|https://b.example/y?k=1&", "|https://t.example/done?from=nuv&"}) {
    bool found = false;
    for (const std::string& line : lines)
      found = found || Args(line).rfind(std::string(prefix) + base + stamp, 0) == 0;
    EXPECT_TRUE(found) << prefix;
  }
  EXPECT_EQ(CountLogged("[WARN] jump url=[not a url] is invalid."), 1);
  EXPECT_EQ(CountLogged("[WARN] jump url="), 1);
  EXPECT_EQ(CountLogged("[INFO] priority browser open url=["), 3);
  EXPECT_EQ(analytics::GetCommonProperties().Get("installpageopencode"), "42");
  EXPECT_FALSE(analytics::GetCommonProperties().Get("installpageopentime").empty());
}

// An empty thank-you address and one failing IsValidPageUrl both answer false without opening
// anything; only the invalid one is warned about.
TEST_F(ProductLaunchTest, MissingOrInvalidThankYouPageAnswersFalse) {
  RegisterAppPath(u"chrome.exe", Recorder("chrome"));
  NuvMgr mgr(nullptr);
  EXPECT_FALSE(mgr.OpenFollowUpPages());
  mgr.InstallurlUrlInstall = u"done.html";
  EXPECT_FALSE(mgr.OpenFollowUpPages());
  EXPECT_EQ(CountLogged("[WARN] thanks url=[done.html] is invalid."), 1);
  EXPECT_FALSE(Logged("browser open url="));
}

// The first App Paths entry whose program exists and can run wins, and the chrome.exe entry is
// preferred even when registered last. The quoted program of kOperaCommand is the last fallback,
// and an empty result means none qualifies.
TEST_F(ProductLaunchTest, PreferredBrowserOrder) {
  const std::string chrome = Recorder("chrome");
  const std::string firefox = Recorder("firefox");
  const std::string safari = Recorder("safari");
  const std::string opera = Recorder("opera");
  const std::string gone = dir_.Path() + "bin/gone";
  const std::string plainFile = dir_.Path() + "plain";
  WriteWholeFile(plainFile, "not a program");

  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::string>> appPaths;
    std::string operaCommand;  // empty: none registered
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"chrome first",
       {{u"Safari.exe", safari}, {u"firefox.exe", firefox}, {u"chrome.exe", chrome}},
       "\"" + opera + "\" \"%1\"",
       chrome},
      {"missing chrome skipped", {{u"chrome.exe", gone}, {u"firefox.exe", firefox}}, "", firefox},
      {"a file that is no program skipped",
       {{u"chrome.exe", plainFile}, {u"Safari.exe", safari}},
       "",
       safari},
      {"opera's quoted command", {}, "\"" + opera + "\" -- \"%1\"", opera},
      {"opera's command names a missing program", {}, "\"" + gone + "\" \"%1\"", ""},
      {"nothing registered", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegistryStore store;
    // Both subtrees are deleted each round so no entry from the previous case survives.
    store.DeleteKey(Hive::LocalMachine, View::Default, u"SOFTWARE\\Microsoft");
    store.DeleteKey(Hive::LocalMachine, View::Default, u"Software\\Classes");
    for (const auto& [exe, program] : c.appPaths) RegisterAppPath(exe, program);
    if (!c.operaCommand.empty())
      SetDefault(Hive::LocalMachine, View::Default, kOperaCommand, c.operaCommand);
    // Compared in UTF-8 so a failure prints readable paths.
    EXPECT_EQ(WideToUtf8(platform::FindPreferredBrowser()), c.expected);
  }
}

// With only the command key set, OpenPage starts its quoted program with the page as sole argument
// and logs it as the priority browser.
TEST_F(ProductLaunchTest, OpenPageUsesOperaWhenNoOtherBrowserIsRegistered) {
  SetDefault(Hive::LocalMachine, View::Default, kOperaCommand,
             "\"" + Recorder("opera") + "\" \"%1\"");
  NuvMgr mgr(nullptr);
  EXPECT_TRUE(mgr.OpenPage(u"https://licence.example/", false));
  const std::vector<std::string> lines = WaitForRecords("opera", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Args(lines[0]), "|https://licence.example/");
  EXPECT_TRUE(Logged("[INFO] priority browser open url=[https://licence.example/], ret=[42]."));
}

// With no browser registered, the page goes to the desktop handler and is logged without the
// priority prefix; the stored open code matches the logged one.
TEST_F(ProductLaunchTest, WithoutABrowserTheDesktopHandlerOpensThePage) {
  NuvMgr mgr(nullptr);
  EXPECT_TRUE(mgr.OpenPage(u"https://t.example/done", true));
  const std::vector<std::string> lines = WaitForRecords("xdg-open", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Args(lines[0]), "|https://t.example/done");
  EXPECT_TRUE(Logged("[INFO] browser open url=[https://t.example/done], ret=[42]."));
  EXPECT_EQ(analytics::GetCommonProperties().Get("installpageopencode"), "42");

  // No handler at all: the shell's failure code, answered as false.
  std::filesystem::remove(xdgOpen_);
  // PATH reduced to bin, where the handler was just deleted, so no handler can be found.
  ScopedEnv noPath("PATH", dir_.Path() + "bin");
  EXPECT_FALSE(mgr.OpenPage(u"https://t.example/again", false));
  EXPECT_TRUE(Logged("[INFO] browser open url=[https://t.example/again], ret=[31]."));
}

// An address with quotes, a space and a switch-like tail reaches the browser intact as one
// argument.
TEST_F(ProductLaunchTest, AnAddressReachesTheBrowserAsOneArgumentAndNeverAsASwitch) {
  RegisterAppPath(u"chrome.exe", Recorder("chrome"));
  NuvMgr mgr(nullptr);
  const std::string tricky = "http://a.example/p?q=\"x y\" --incognito";
  EXPECT_TRUE(mgr.OpenPage(Utf8ToWide(tricky), false));
  const std::vector<std::string> lines = WaitForRecords("chrome", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Args(lines[0]), "|" + tricky);

  // An address that is only a switch fails the page-address rule and is refused with code 2,
  // without any launch.
  EXPECT_FALSE(mgr.OpenPage(u" --gpu-launcher=/bin/false", false));
  EXPECT_TRUE(Logged("[INFO] browser open url=[ --gpu-launcher=/bin/false], ret=[2]."));
  // Refused before any launch, so the record is final already.
  EXPECT_EQ(WaitForRecords("chrome", 1).size(), 1u);
}

// Uses the StartupProduct task's url with cbs_down replaced by retry in both places. E.g.
// …/cbs_down/setup_cbs_down.exe becomes …/retry/setup_retry.exe, and browserdown is set to 1.
// Without that task, nothing opens.
TEST_F(ProductLaunchTest, PackagePageAsksForTheRetryDownload) {
  NuvMgr mgr(nullptr);
  mgr.StartupProduct = u"1234";
  EXPECT_FALSE(mgr.OpenPackagePage());  // no task: nothing opened
  EXPECT_FALSE(Logged("browser open url="));

  AddTask(mgr, 1234, kTaskProduct).url = u"https://dl.example/cbs_down/setup_cbs_down.exe";
  EXPECT_TRUE(mgr.OpenPackagePage());
  const std::vector<std::string> lines = WaitForRecords("xdg-open", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Args(lines[0]), "|https://dl.example/retry/setup_retry.exe");
  EXPECT_EQ(analytics::GetCommonProperties().Get("browserdown"), "1");
}

// With neither address set, nothing opens and the answer is false; with both set, the server's
// install_error_url wins over the local InstallErrorUrl.
TEST_F(ProductLaunchTest, InstallErrorPageOpensTheEffectivePage) {
  NuvMgr mgr(nullptr);
  EXPECT_FALSE(mgr.OpenInstallErrorPage());
  EXPECT_FALSE(Logged("browser open url="));

  mgr.InstallErrorUrl = u"https://help.example/local";
  mgr.server.install_error_url = u"https://help.example/server";
  EXPECT_TRUE(mgr.OpenInstallErrorPage());
  const std::vector<std::string> lines = WaitForRecords("xdg-open", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Args(lines[0]), "|https://help.example/server");
}

}  // namespace
