// Runs that go wrong, through the window: a package that never downloads (eight retries, the
// failed page and the error report), the same after the user chose exit in the tray, and an
// installer that fails once.
#include <gtest/gtest.h>

#include <filesystem>

#include "analytics/common_properties.h"
#include "testbed/service_api_side.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "window_run.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

class RunFailureTest : public WindowRunTest {
 protected:
  int Requests(const std::string& path) const {
    int n = 0;
    for (const testbed::RecordedRequest& r : Cloud().server.Requests()) n += r.path == path;
    return n;
  }
};

TEST_F(RunFailureTest, APackageThatNeverComesEndsOnTheFailedPageAndTheReportReachesSupport) {
  ServeMissingProduct();
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("failed", 120s)) << Log();
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.RetriesUsed(), 8); });
  EXPECT_EQ(host_->Taskbar(u"NUV").state, SkinUI::TaskbarState::Error);
  EXPECT_EQ(analytics::GetCommonProperties().Get("retry"), "8");
  EXPECT_TRUE(Photo("failed"));

  // Send report stays off until a contact that is more than blanks is typed.
  Press(u"btn_send_report");
  EXPECT_EQ(Page(), "failed");
  ASSERT_TRUE(Press(u"edit_contact"));
  ASSERT_TRUE(host_->Type(u"   ", u"NUV"));
  Press(u"btn_send_report");
  EXPECT_EQ(Page(), "failed");
  ASSERT_TRUE(host_->Type(u"user@example.com", u"NUV"));
  ASSERT_TRUE(Press(u"edit_remark"));
  ASSERT_TRUE(host_->Type(u"It stopped.", u"NUV"));
  EXPECT_TRUE(Photo("failed-with-contact"));
  ASSERT_TRUE(Press(u"btn_send_report"));
  ASSERT_TRUE(WaitForWindow(u"nuv_messagebox", 60s));
  EXPECT_TRUE(Photo("reported", u"nuv_messagebox"));
  ASSERT_TRUE(Press(u"btn_ok", u"nuv_messagebox"));
  ASSERT_TRUE(WaitForExit(30s));
  EXPECT_EQ(CloseType(), "10");
  EXPECT_GE(Requests(testbed::ServiceApiSide::kTicketUploadPath), 1);
  EXPECT_EQ(Requests(testbed::ServiceApiSide::kTicketPath), 1);
  bool contactSent = false;
  for (const testbed::RecordedRequest& r : Cloud().server.Requests())
    if (r.path == testbed::ServiceApiSide::kTicketPath)
      contactSent = r.body.find("user@example.com") != std::string::npos;
  EXPECT_TRUE(contactSent);
}

// Exit chosen in the tray while downloading hides the window; the run goes on and, once the
// retries are spent, ends as a tray exit, leaving what a later start resumes from.
TEST_F(RunFailureTest, ATrayExitDuringTheDownloadEndsTheSessionWhenTheRetriesAreSpent) {
  ServeMissingProduct();
  NuvMgr& mgr = Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("download", 20s));
  ASSERT_TRUE(WaitForWindow(u"nuv_mask", 5s));
  ASSERT_TRUE(Press(u"btn_minimal", u"nuv_mask"));
  ASSERT_TRUE(host_->TrayIcon(kTrayIconId).has_value());
  host_->QueueMenuAnswer(kTrayExitCommand);
  ASSERT_TRUE(host_->TrayEvent(kTrayIconId, SkinUI::kWmRButtonUp));
  ASSERT_TRUE(WaitForExit(120s)) << Log();
  EXPECT_EQ(CloseType(), "1");
  EXPECT_NE(DesktopEntry().find("Exec="), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(mgr.runConfigPath)));
}

TEST_F(RunFailureTest, AnInstallerThatFailsOnceIsRunAgainAndTheRunCompletes) {
  sample_setup::Settings settings = SetupSettings("Capturo");
  settings.Set("fail_once_marker", Root() + "failed-once");
  const std::string url = ServePackage("capturo.run", settings);
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + Served("capturo.run").md5 +
                         "</md5_64>");
  UseProduct({kPid, url, {}});
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("after", 90s)) << Log();
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.RetriesUsed(), 1); });
  EXPECT_TRUE(std::filesystem::exists(Root() + "failed-once"));
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(WaitForExit(30s));
  EXPECT_EQ(CloseType(), "4");
}

}  // namespace
