// The banner on the download page, in whole runs on the off-screen host, whose views fetch the
// page and judge it by its status (the real views are checked under Xvfb): hidden with the
// picture in its place unless the document completed well while the download page was up, and
// the "SecureProtocols" steps on the registry store.
#include <gtest/gtest.h>

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/os/registry_store.h"
#include "support/patience.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "window_run.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A banner page that is answered only when the test opens the gate (or the server stops).
class GatedPage : public testbed::Side {
 public:
  explicit GatedPage(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  void Open() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool Handle(const httplib::Request& req, httplib::Response& res,
              const testbed::ServeContext& ctx) override {
    if (req.path != path_) return false;
    std::unique_lock<std::mutex> hold(lock_);
    while (!open_ && !ctx.stopping->load()) changed_.wait_for(hold, 50ms);
    res.status = 200;
    res.set_content("<html><body>late banner</body></html>", "text/html");
    return true;
  }

 private:
  const std::string path_;
  std::mutex lock_;  // guards open_
  std::condition_variable changed_;
  bool open_ = false;
};

// A gate of its own for each test (the cloud, and the sides added to it, live for the process).
std::shared_ptr<GatedPage> AddGatedPage(const std::string& path) {
  auto gate = std::make_shared<GatedPage>(path);
  Cloud().server.AddSide(gate);
  return gate;
}

class BannerTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    Cloud().server.Canned().Set("GET", "/banner.html",
                                {200, "<html><body>banner</body></html>", "text/html", {}});
    Cloud().server.Canned().Set("GET", "/banner-404.html", {404, "gone", "text/html", {}});
    Cloud().server.Canned().Set("GET", "/banner-500.html", {500, "oops", "text/html", {}});
  }
  void TearDown() override {
    Cloud().server.Canned().Clear();
    WindowRunTest::TearDown();
  }

  // Installs with a package slow enough to keep the download page up, until the banner's
  // document has completed (or the limit passes).
  bool RunToBannerOutcome() {
    ServeProduct(false, "throttle:200000");
    Open();
    if (!Press(u"cbx_agree") || !Press(u"btn_install")) return false;
    if (!WaitForPage("download", 20s)) return false;
    return WaitForLog("[INFO] NuvWnd Download, banner url=", 20s) && WaitForLoaded(20s);
  }

  bool WaitForLoaded(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() < deadline) {
      WithMain([&](NuvWnd& w) { loaded = w.BannerLoaded(); });
      if (!loaded) std::this_thread::sleep_for(20ms);
    }
    return loaded;
  }

  bool BannerShown() { return ControlShown(u"web_banner"); }

  void ExpectHidden(const std::string& url) {
    bannerUrl_ = url;
    ASSERT_TRUE(RunToBannerOutcome()) << Log();
    bool failed = false;
    WithMain([&](NuvWnd& w) { failed = w.BannerFailed(); });
    EXPECT_TRUE(failed);
    EXPECT_TRUE(WaitForLog("[WARN] NuvWnd banner navigate error, url=[" + url, 5s)) << Log();
    std::this_thread::sleep_for(200ms);  // a wrong show would have come by now
    EXPECT_FALSE(BannerShown());
    EXPECT_TRUE(ControlShown(u"lab_banner"));
    EXPECT_EQ(Log().find("[INFO] NuvWnd banner shown."), std::string::npos);
  }

  static std::optional<uint32_t> Protocols() {
    nuv::os::RegValue value;
    if (!nuv::os::RegistryStore().QueryValue(nuv::os::Hive::CurrentUser, nuv::os::View::Default,
                                             kInternetSettings, u"SecureProtocols", &value))
      return std::nullopt;
    return static_cast<uint32_t>(value.number);
  }
  static void SetProtocols(uint32_t value) {
    nuv::os::RegistryStore store;
    ASSERT_TRUE(
        store.CreateKey(nuv::os::Hive::CurrentUser, nuv::os::View::Default, kInternetSettings));
    ASSERT_TRUE(store.SetValue(nuv::os::Hive::CurrentUser, nuv::os::View::Default,
                               kInternetSettings, u"SecureProtocols",
                               nuv::os::RegValue::Dword(value)));
  }
};

TEST_F(BannerTest, AGoodPageIsShownOverThePictureWhileTheDownloadPageIsUp) {
  bannerUrl_ = Cloud().Base() + "/banner.html";
  ASSERT_TRUE(RunToBannerOutcome()) << Log();
  ASSERT_TRUE(WaitForLog("[INFO] NuvWnd banner shown.", 10s)) << Log();
  EXPECT_TRUE(BannerShown());
  EXPECT_TRUE(ControlShown(u"lab_banner"));  // below the view, as the skin has it
  EXPECT_TRUE(Photo("banner-shown"));
  // The address came with the server configuration's cache-busting parameter.
  bool fetched = false;
  for (const testbed::RecordedRequest& r : Cloud().server.Requests())
    if (r.path == "/banner.html" && !r.QueryParam("_t").empty()) fetched = true;
  EXPECT_TRUE(fetched);
  const std::string log = Log();
  EXPECT_NE(log.find("[INFO] DocumentComplete userdata = banner"), std::string::npos);
  EXPECT_NE(log.find("[INFO] DocumentComplete: " + Cloud().Base() + "/banner.html?_t="),
            std::string::npos);
  // The banner's document host settings: size 20, the default double click, the flags added.
  DocHostInfo info;
  info.flags = 0x100;
  WithMain([&](NuvWnd& w) { w.GetHostInfo(info); });
  EXPECT_EQ(info.size, 20u);
  EXPECT_EQ(info.doubleClick, 0u);
  EXPECT_EQ(info.flags, 0x0024010Fu);
  EXPECT_NE(log.find("web view [web_banner] made, engine=[headless], flags=[0x0024000F]."),
            std::string::npos);
  EXPECT_NE(log.find("web view [web_license] made, engine=[headless], flags=[0x0028000C]."),
            std::string::npos);
}

TEST_F(BannerTest, A404LeavesThePicture) {
  ExpectHidden(Cloud().Base() + "/banner-404.html");
}

TEST_F(BannerTest, A500LeavesThePicture) {
  ExpectHidden(Cloud().Base() + "/banner-500.html");
}

TEST_F(BannerTest, AnUnreachableServerLeavesThePicture) {
  ExpectHidden("http://127.0.0.1:9/banner.html");
}

TEST_F(BannerTest, NoAddressNavigatesNothing) {
  // The server names no banner: the configuration's address is the timestamp alone, which is
  // not a web address and is refused without a fetch.
  ASSERT_TRUE(RunToBannerOutcome()) << Log();
  EXPECT_FALSE(BannerShown());
  EXPECT_TRUE(WaitForLog("refused url=[?_t=", 5s)) << Log();
}

TEST_F(BannerTest, APageThatCompletesAfterTheDownloadPageWentStaysHidden) {
  std::shared_ptr<GatedPage> gate = AddGatedPage("/banner-after-page.html");
  bannerUrl_ = Cloud().Base() + gate->Path();
  ServeProduct(false);
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  // The banner's document is held back until the run has left the download page.
  const bool after = WaitForPage("after", 60s);
  gate->Open();
  ASSERT_TRUE(after) << Log();
  ASSERT_TRUE(WaitForLoaded(20s)) << Log();
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(BannerShown());
  EXPECT_EQ(Log().find("[INFO] NuvWnd banner shown."), std::string::npos);
  EXPECT_EQ(Page(), "after");
}

TEST_F(BannerTest, TheSessionEndingWhileTheBannerLoadsStopsTheWait) {
  // The banner's document never comes while the window is up.
  std::shared_ptr<GatedPage> gate = AddGatedPage("/banner-never.html");
  bannerUrl_ = Cloud().Base() + gate->Path();
  SetProtocols(0x0080);
  ServeProduct(false, "throttle:200000");
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("download", 20s));
  ASSERT_TRUE(WaitForLog("[INFO] add support tls1.1 & tls1.2.", 20s)) << Log();
  const auto start = std::chrono::steady_clock::now();
  WithMain([](NuvWnd& w) { w.Post(WM_EXIT_APP); });
  const bool exited = WaitForExit(30s);
  gate->Open();
  ASSERT_TRUE(exited);
  EXPECT_LT(std::chrono::steady_clock::now() - start, Patience(10s));
  EXPECT_EQ(Log().find("[INFO] NuvWnd banner shown."), std::string::npos);
  // The user's value is not left raised.
  EXPECT_EQ(Protocols(), 0x0080u);
}

TEST_F(BannerTest, TheProtocolValueIsRaisedForTheBannerAndPutBack) {
  bannerUrl_ = Cloud().Base() + "/banner.html";
  SetProtocols(0x0080);
  ASSERT_TRUE(RunToBannerOutcome()) << Log();
  ASSERT_TRUE(WaitForLog("[INFO] recover tls.", 10s)) << Log();
  EXPECT_EQ(Protocols(), 0x0080u);
  const std::string log = Log();
  const size_t raised = log.find("[INFO] add support tls1.1 & tls1.2.");
  const size_t navigated = log.find("[INFO] DocumentComplete userdata = banner");
  ASSERT_NE(raised, std::string::npos);
  EXPECT_LT(raised, navigated);
}

TEST_F(BannerTest, AProtocolValueWithTheBitsIsLeftAlone) {
  bannerUrl_ = Cloud().Base() + "/banner.html";
  SetProtocols(0x0A80);
  ASSERT_TRUE(RunToBannerOutcome()) << Log();
  ASSERT_TRUE(WaitForLog("[INFO] NuvWnd banner shown.", 10s)) << Log();
  EXPECT_EQ(Protocols(), 0x0A80u);
  EXPECT_EQ(Log().find("add support tls1.1"), std::string::npos);
  EXPECT_EQ(Log().find("recover tls"), std::string::npos);
}

}  // namespace
