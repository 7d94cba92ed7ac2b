// Runs that go wrong, through the window: a package that never downloads (eight retries, the
// failed page and the error report), the same after the user chose exit in the tray, and an
// installer that fails once.
#include <gtest/gtest.h>

#include <filesystem>

#include "analytics/common_properties.h"
#include "session/nuv_task.h"
#include "support/patience.h"
#include "testbed/service_api_side.h"
#include "ui/nuv_wnd.h"
#include "ui/text_format.h"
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
  // Waits until a control's text holds the part; false at the limit.
  bool WaitForText(const std::u16string& control, const std::u16string& part,
                   std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ControlText(control).find(part) != std::u16string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The failed page's line naming the cause, shown.
  void ExpectCause(const char16_t* key) {
    EXPECT_TRUE(ControlShown(u"lbl_fail_cause"));
    EXPECT_EQ(ControlText(u"lbl_fail_cause"), language_.Text(key));
  }
};

TEST_F(RunFailureTest, APackageThatNeverComesEndsOnTheFailedPageAndTheReportReachesSupport) {
  ServeMissingProduct();
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  // While the retries run, the download page says so instead of counting down.
  ASSERT_TRUE(WaitForPage("download", 20s));
  const std::u16string retrying = FormatLanguageText(language_.Text(u"retry_download_tip"),
                                                     {int64_t{2}, int64_t{8}}, 128);
  ASSERT_TRUE(WaitForText(u"lbl_progress_tip", retrying, 60s))
      << WideToUtf8(ControlText(u"lbl_progress_tip"));
  EXPECT_TRUE(Photo("retrying"));
  ASSERT_TRUE(WaitForPage("failed", 120s)) << Log();
  ExpectCause(u"fail_cause_not_found");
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

// A package that fails its digest every time, and one whose server cannot be reached, end on the
// failed page naming that cause. An error report that cannot be sent keeps the window up while
// it tries and says that it failed before the program ends.
TEST_F(RunFailureTest, TheFailedPageNamesTheCauseAndAFailedReportIsSaid) {
  struct Case {
    const char* name;
    std::string url;
    std::string md5;
    const char16_t* cause;
  };
  const std::string url = ServePackage("capturo.run", SetupSettings("Capturo"));
  const Case cases[] = {
      {"digest", url, "0123456789ABCDEF0123456789ABCDEF", u"fail_cause_digest"},
      {"network", "http://127.0.0.1:9/capturo.run", "", u"fail_cause_network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + c.url +
                           "</download_url_x64><md5_64>" + c.md5 + "</md5_64>");
    UseProduct({kPid, c.url, {}});
    // Each case is a first start: the run configuration the previous one left is not resumed.
    const std::string runConfig = WideToUtf8(Open().runConfigPath);
    ASSERT_TRUE(Press(u"cbx_agree"));
    ASSERT_TRUE(Press(u"btn_install"));
    ASSERT_TRUE(WaitForPage("failed", 120s)) << Log();
    ExpectCause(c.cause);
    EXPECT_TRUE(Photo(std::string("failed-") + c.name));
    if (std::string(c.name) != "network") {
      ASSERT_TRUE(Press(u"btn_close"));
      ASSERT_TRUE(WaitForExit(30s));
      std::filesystem::remove(runConfig);
      continue;
    }
    // The ticket service answers late and refuses.
    Cloud().api->SetAnswer(testbed::ServiceApiSide::kTicketPath,
                           {500, "{\"code\":500,\"msg\":\"down\"}", 1500});
    ASSERT_TRUE(Press(u"edit_contact"));
    ASSERT_TRUE(host_->Type(u"user@example.com", u"NUV"));
    ASSERT_TRUE(Press(u"btn_send_report"));
    EXPECT_EQ(ControlText(u"lbl_contact"), language_.Text(u"report_sending_tip"));
    bool visible = false;
    WithMain([&](NuvWnd& w) { visible = w.IsVisible(); });
    EXPECT_TRUE(visible);
    WithMain([](NuvWnd& w) {  // nothing on the page is taken while the report travels
      EXPECT_FALSE(w.FindControl(u"btn_send_report")->IsEnabled());
      EXPECT_FALSE(w.FindControl(u"edit_remark")->IsEnabled());
    });
    EXPECT_TRUE(Photo("report-sending"));
    ASSERT_TRUE(WaitForWindow(u"nuv_messagebox", 60s));
    EXPECT_EQ(ControlText(u"edit_content", u"nuv_messagebox"),
              language_.Text(u"report_failed_tip"));
    EXPECT_TRUE(Photo("report-failed", u"nuv_messagebox"));
    EXPECT_FALSE(Ended());
    ASSERT_TRUE(Press(u"btn_ok", u"nuv_messagebox"));
    ASSERT_TRUE(WaitForExit(30s));
    EXPECT_EQ(CloseType(), "10");
    EXPECT_TRUE(WaitForLog("[ERROR] report error log failed!", 10s));
  }
}

// Failures the controller reports after the exit message still take their retries and, once the
// budget is spent, leave their record; they end nothing a second time.
TEST_F(RunFailureTest, FailuresAfterTheExitKeepTheirRecord) {
  ServeProduct(false);
  Open();
  ASSERT_TRUE(WaitForInit(20s));
  WithMain([](NuvWnd& w) {
    w.Send(WM_EXIT_APP);
    ASSERT_TRUE(w.Closing());
    NuvTask task;
    task.id = 10707;
    task.type = kTaskProduct;
    for (int i = 0; i < 9; ++i) w.OnFinished(task, 3);
    EXPECT_EQ(w.RetriesUsed(), 8);
  });
  ASSERT_TRUE(WaitForExit(30s));
  EXPECT_EQ(analytics::GetCommonProperties().Get("retry"), "8");
  EXPECT_TRUE(WaitForLog("[WARN] NuvWnd OnFinished, last retry failed!", 10s));
}

}  // namespace
