// A normal install through the window, pressed as a user presses it, every page photographed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e_fork_record.h"
#include "platform/os/window_socket.h"
#include "support/patience.h"
#include "toolkit/controls/combo.h"
#include "ui/nuv_wnd.h"
#include "window_run.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST_F(WindowRunTest, ANormalInstallGoesFromTheStartPageToTheStartedProduct) {
  // A package that takes a few seconds, so the download page shows its progress.
  ServeProduct(true, "throttle:40000", 300);
  NuvMgr& mgr = Open();
  ASSERT_EQ(Page(), "before");
  EXPECT_TRUE(Photo("1-before"));

  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("download", 20s)) << Log();
  const auto deadline = std::chrono::steady_clock::now() + Patience(20s);
  while (ControlText(u"lbl_progress_tip").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(ControlText(u"lbl_progress_value"), u"");
  EXPECT_TRUE(Photo("2-download"));

  ASSERT_TRUE(WaitForPage("after", 90s)) << Log();
  EXPECT_TRUE(Photo("3-after"));
  // The after page names the package as it lies on disk, not the partial file it was.
  const std::u16string saved = ControlText(u"edit_package");
  const std::u16string label = language_.Text(u"Lbl_offlineInstaller") + u" ";
  ASSERT_EQ(saved.rfind(label, 0), 0u) << WideToUtf8(saved);
  const std::string path = WideToUtf8(saved.substr(label.size()));
  EXPECT_TRUE(path.ends_with("/capturo.run")) << path;
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.RetriesUsed(), 0); });

  ASSERT_TRUE(Press(u"btn_run"));
  ASSERT_TRUE(WaitForExit(30s));
  EXPECT_EQ(CloseType(), "0");
  EXPECT_TRUE(std::filesystem::exists(StartRecord()));
  const std::vector<std::string> opened = WaitForLines(BrowserRecord(), 2, 10s);
  EXPECT_TRUE(Has(opened, kJumpUrl));
  EXPECT_TRUE(Has(opened, "http://127.0.0.1:9/thanks"));
  // A finished run leaves nothing to resume: no shortcut, no run configuration.
  EXPECT_EQ(DesktopEntry(), "");
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(mgr.runConfigPath)));
}

}  // namespace

namespace {

// Alt+F4 while downloading only hides the window: the run goes on and the window comes back with
// the after page; closing there ends the session with the follow-up pages.
TEST_F(WindowRunTest, ClosingFromTheSystemMenuWhileDownloadingHidesTheWindowUntilTheEnd) {
  ServeProduct(false, "throttle:2000000");
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("download", 20s));
  WithMain([](NuvWnd& w) { w.Send(SkinUI::kWmSysCommand, SkinUI::kScClose); });
  bool visible = true;
  WithMain([&](NuvWnd& w) { visible = w.IsVisible(); });
  EXPECT_FALSE(visible);
  EXPECT_FALSE(Ended());
  ASSERT_TRUE(WaitForPage("after", 90s)) << Log();
  WithMain([&](NuvWnd& w) { visible = w.IsVisible(); });
  EXPECT_TRUE(visible);
  EXPECT_EQ(host_->Taskbar(u"NUV").percent, 100);
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(WaitForExit(30s));
  EXPECT_EQ(CloseType(), "4");
  EXPECT_EQ(WaitForLines(BrowserRecord(), 2, 10s).size(), 2u);
}

// A language picked before installing is the one the installer is given, and the change is
// reported once the download starts.
TEST_F(WindowRunTest, ALanguagePickedBeforeInstallingReachesTheInstaller) {
  ServeProduct(false);
  Open();
  ASSERT_TRUE(WaitForInit(20s));
  WithMain([](NuvWnd& w) {
    auto* combo = w.Find<SkinUI::Combo>(u"cmb_language");
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItemText(i) == u"Deutsch") combo->SelectItem(i, true);
  });
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("after", 90s)) << Log();
  EXPECT_NE(Log().find("lang_name=[Deutsch], lang_code=[DEU]"), std::string::npos);
  const std::string args = ReadWholeFile(startFolder_ + "Veltrin/Capturo/setup-args.txt");
  EXPECT_NE(args.find("/LANG=DEU"), std::string::npos) << args;
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(WaitForExit(30s));
}

// What other processes send the window is taken with care: texts that are empty, huge or not
// terminated, progress over 100, messages for controls of pages that are not shown.
TEST_F(WindowRunTest, OddMessagesFromOtherProcessesChangeNothing) {
  ServeProduct(false);
  NuvMgr& mgr = Open();
  const uint32_t handle = mgr.mainWnd;
  EXPECT_TRUE(nuv::os::SendCopyData(handle, 0, ""));
  nuv::os::SendCopyData(handle, 0, std::string(1 << 20, 'x'));  // the socket may refuse it
  EXPECT_TRUE(nuv::os::SendCopyData(handle, 0, std::string("n\0o\0", 4)));  // no terminator
  EXPECT_TRUE(nuv::os::SendCopyData(handle, 0, std::string("odd", 3)));
  EXPECT_TRUE(nuv::os::PostWindowMessage(handle, nuv::os::kMsgInstallerProgress, 150));
  // Controls of the pages that are not up do nothing when pressed.
  for (const char16_t* hidden : {u"btn_run", u"btn_send_report", u"btn_download_pkg", u"btn_help"})
    EXPECT_FALSE(Press(hidden)) << WideToUtf8(hidden);
  host_->Settle(2000ms);
  EXPECT_EQ(Page(), "before");
  EXPECT_FALSE(Ended());
  EXPECT_TRUE(WaitForLog("receive install progress = 150.", 10s));
}

}  // namespace

namespace {

// The fork instance runs the same window hidden: the download starts without anyone pressing
// anything, and the window ends itself once everything is installed.
TEST_F(WindowRunTest, TheForkInstanceInstallsWithoutShowingItsWindow) {
  // The fork instance installs the dependents marked for it: here the companion application.
  sample_setup::Settings companion = SetupSettings("Motif");
  companion.Set("pid", "10819");
  const std::string companionUrl = ServePackage("motif.run", companion);
  const std::string url = ServePackage("capturo.run", SetupSettings("Capturo"));
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + Served("capturo.run").md5 + "</md5_64>");
  UseProduct({kPid, url, {{"10819", "Motif", companionUrl, "false", "1"}}});
  Open([](NuvMgr& mgr) {
    mgr.forkMode = true;
    mgr.PublishStartMode();
  });
  bool everShown = false;
  const auto deadline = std::chrono::steady_clock::now() + Patience(90s);
  while (!Ended() && std::chrono::steady_clock::now() < deadline) {
    WithMain([&](NuvWnd& w) { everShown = everShown || w.IsVisible(); });
    std::this_thread::sleep_for(50ms);  // visibility has no event to wait on: look often
  }
  ASSERT_TRUE(WaitForExit(90s)) << Log();
  EXPECT_FALSE(everShown);
  EXPECT_EQ(CloseType(), "0");
  EXPECT_NE(Log().find("NuvMgr InstallTask pid: 10819"), std::string::npos) << Log();
  EXPECT_NE(Log().find("NuvWnd Install success."), std::string::npos);
  EXPECT_EQ(Log().find("OnClick"), std::string::npos);
  // Nothing is left for a later start: the fork instance makes no resume shortcut.
  EXPECT_EQ(DesktopEntry(), "");
}

// The host keeps its run configuration until the fork instance it started has ended: a run cut
// off while the fork instance still installs resumes on the next start instead of leaving the
// companion half-done behind a new install.
TEST_F(WindowRunTest, TheRunConfigurationStaysUntilTheForkInstanceHasEnded) {
  const std::string hold = Root() + "fork-hold";
  std::ofstream(hold) << "hold";
  ScopedEnv holdEnv(kForkHoldEnv, hold);
  const std::string companionUrl = ServePackage("motif.run", SetupSettings("Motif"));
  const std::string url = ServePackage("capturo.run", SetupSettings("Capturo"));
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + Served("capturo.run").md5 + "</md5_64>");
  UseProduct({kPid, url, {{"10819", "Motif", companionUrl, "false", "1"}}});
  NuvMgr& mgr = Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("after", 90s)) << Log();
  ASSERT_TRUE(WaitForLog("[INFO] Wait for the fork instance", 10s)) << Log();
  EXPECT_EQ(WaitForLines(ForkRecord(), 1, 10s).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(mgr.runConfigPath)));

  std::filesystem::remove(hold);
  ASSERT_TRUE(WaitForLog("[INFO] The fork instance ended, code=0.", 20s)) << Log();
  const auto deadline = std::chrono::steady_clock::now() + Patience(10s);
  while (std::filesystem::exists(WideToUtf8(mgr.runConfigPath)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(mgr.runConfigPath)));
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(WaitForExit(30s));
}

}  // namespace
