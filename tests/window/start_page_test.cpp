// The start page's questions before anything is downloaded: the agreement, the installed
// version, the running product, the install folder and its room, the settings area, and the
// close-time offer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "installed_record.h"
#include "platform/folder_utils.h"
#include "platform/os/registry_store.h"
#include "platform/os/system_programs.h"
#include "support/other_user.h"
#include "support/patience.h"
#include "support/picture_compare.h"
#include "testbed/service_api_side.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/render/line_breaking.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "window_run.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

constexpr const char16_t* kBox = u"nuv_messagebox";
constexpr const char16_t* kPrivacy = u"nuv_privacybox";

// The system's program folders are this one while it lives (the disk usage tool is looked up
// there).
struct ToolFolders {
  explicit ToolFolders(const std::string& folder) { nuv::os::SetSystemProgramFolders({folder}); }
  ~ToolFolders() { nuv::os::SetSystemProgramFolders({}); }
};

class StartPageTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    ServeProduct(false);
  }
  // Ticks the agreement and presses Install.
  void Install() {
    ASSERT_TRUE(Press(u"cbx_agree"));
    ASSERT_TRUE(Press(u"btn_install"));
  }
  // The box's content text (the edit of a message box).
  std::u16string BoxText() { return ControlText(u"edit_content", kBox); }
  // Waits for the box, photographs it when a name is given, and presses one of its buttons.
  bool Answer(const std::u16string& button, const std::u16string& box = kBox,
              const std::string& photo = {}) {
    if (!WaitForWindow(box, 10s)) return false;
    if (!photo.empty()) {
      EXPECT_TRUE(Photo(photo, box));
    }
    return Press(button, box);
  }
};

TEST_F(StartPageTest, WithoutTheAgreementThePrivacyBoxAsksAndNotAgreeingStartsNothing) {
  // In the shipped Chinese, whose tail sentence opens with a comma.
  NuvMgr& mgr = Open([](NuvMgr& m) { m.SelectLang = u"中文简体"; });
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForWindow(kPrivacy, 10s));
  // The tail sentence's opening comma closes the licence link's line; its own lines begin with a
  // character that may begin a line.
  EXPECT_EQ(ControlText(u"box_lbl_tail2", kPrivacy), u"，");
  EXPECT_TRUE(ControlShown(u"box_lbl_tail2", kPrivacy));
  const std::u16string tail = ControlText(u"box_lbl_tail", kPrivacy);
  ASSERT_FALSE(tail.empty());
  EXPECT_FALSE(SkinUI::MayNotStartLine(tail.front())) << WideToUtf8(tail);
  ASSERT_TRUE(Answer(u"btn_not_agree", kPrivacy, "privacy-box"));
  EXPECT_EQ(Page(), "before");
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(mgr.runConfigPath)));

  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(Answer(u"btn_agree_install", kPrivacy));
  EXPECT_TRUE(WaitForPage("download", 20s)) << Log();
}

TEST_F(StartPageTest, AnInstalledNewerVersionIsOnlyCoveredWhenTheUserSaysSo) {
  RecordInstalledProduct("9.0.0.0", "/nowhere/Capturo");
  Open();
  Install();
  ASSERT_TRUE(Answer(u"btn_cancel", kBox, "installed-question"));
  EXPECT_EQ(Page(), "before");

  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(Answer(u"btn_ok", kBox));
  EXPECT_TRUE(WaitForPage("download", 20s)) << Log();
  EXPECT_NE(Log().find("installed tipmsg btn_ok."), std::string::npos);
}

TEST_F(StartPageTest, ARunningProductIsNamedAndNothingStarts) {
  // The installed product program is running (a copy of a real program under its name).
  const std::string program = Root() + "apps/Capturo";
  std::filesystem::copy_file("/bin/sleep", program);
  const pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), "30", nullptr);
    _exit(127);
  }
  ASSERT_GT(child, 0);
  RecordInstalledProduct("1.0.0.0", program);
  Open();
  Install();
  ASSERT_TRUE(WaitForWindow(kBox, 10s));
  EXPECT_TRUE(Photo("product-running", kBox));
  EXPECT_NE(BoxText().find(u"Capturo"), std::u16string::npos);
  ASSERT_TRUE(Press(u"btn_ok", kBox));
  EXPECT_EQ(Page(), "before");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(StartPageTest, AFolderThatCannotBeWrittenAsksForAnotherOne) {
  NuvMgr& mgr = Open();
  ASSERT_TRUE(Press(u"btn_settings"));
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.WindowHeight(), NuvWnd::kSettingsHeight); });
  EXPECT_TRUE(Photo("settings"));
  // A read-only place even for root, picked in the folder picker, then a good folder.
  host_->QueueFolderAnswer(u"/proc/self");
  ASSERT_TRUE(Press(u"btn_select_dir"));
  EXPECT_EQ(ControlText(u"edit_install_dir"), u"/proc/self/");
  const std::string chosen = DriveRoot("data") + "chosen/";
  host_->QueueFolderAnswer(Utf8ToWide(chosen));
  Install();
  // "Change location": the picker, then the check from the start.
  ASSERT_TRUE(Answer(u"btn_ok", kBox, "folder-not-writable"));
  EXPECT_TRUE(WaitForPage("download", 20s)) << Log();
  std::lock_guard<std::mutex> hold(mgr.runConfigLock);
  EXPECT_EQ(mgr.InstallPath, Utf8ToWide(chosen));
}

TEST_F(StartPageTest, AFolderWithoutRoomIsRefusedWhenThePackageDoesNotFitEither) {
  // Both drives nearly full: neither the installation nor the package fits.
  UseDrives({{"sys", 1024}, {"data", 2048}}, "sys");
  Open();
  Install();
  ASSERT_TRUE(Answer(u"btn_close", kBox, "no-room"));
  EXPECT_EQ(Page(), "before");
  EXPECT_NE(Log().find("[ERROR] disk space less then package size."), std::string::npos);
}

// Install folders another account could change under the installers, which run as root: one
// reached through a link planted in a folder open to all (like /tmp), and one inside a folder of
// that account's. Each gets the folder question; nothing is created through the link.
TEST_F(StartPageTest, AnInstallFolderAnotherAccountCouldChangeIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
  const std::string shared = Root() + "shared";
  std::filesystem::create_directories(shared);
  chmod(shared.c_str(), 01777);
  const std::string victim = Root() + "victim";
  std::filesystem::create_directories(victim);
  other_user::PlantLink(shared + "/Capturo", victim);
  other_user::Give(shared + "/Capturo");
  const std::string theirs = Root() + "theirs";
  std::filesystem::create_directories(theirs);
  chmod(theirs.c_str(), 0777);
  other_user::Give(theirs);

  NuvMgr& mgr = Open();
  ASSERT_TRUE(Press(u"btn_settings"));
  host_->QueueFolderAnswer(Utf8ToWide(shared + "/Capturo/"));
  ASSERT_TRUE(Press(u"btn_select_dir"));
  host_->QueueFolderAnswer(Utf8ToWide(theirs + "/Capturo/"));
  const std::string chosen = DriveRoot("data") + "chosen/";
  host_->QueueFolderAnswer(Utf8ToWide(chosen));
  Install();
  ASSERT_TRUE(WaitForWindow(kBox, 10s));
  EXPECT_EQ(BoxText(), language_.Text(u"unavailable_dir_tip"));
  ASSERT_TRUE(Answer(u"btn_ok", kBox, "folder-refused"));
  ASSERT_TRUE(Answer(u"btn_ok", kBox));
  EXPECT_TRUE(WaitForPage("download", 20s)) << Log();
  EXPECT_NE(Log().find("[WARN] check dir=[" + shared + "/Capturo/] refused (" + shared +
                       "/Capturo: a link)."),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("[WARN] check dir=[" + theirs + "/Capturo/] refused (" + theirs +
                       ": owned by uid 65534)."),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(victim));
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
  std::lock_guard<std::mutex> hold(mgr.runConfigLock);
  EXPECT_EQ(mgr.InstallPath, Utf8ToWide(chosen));
}

// The disk-space question offers the desktop's disk usage tool only where the system has one (and
// runs it on the drive); without one it says so and has no button for it.
TEST_F(StartPageTest, TheDiskSpaceQuestionOffersTheDiskUsageToolOnlyWhenThereIsOne) {
  const std::string tools = Root() + "tools";
  std::filesystem::create_directories(tools);
  const ToolFolders toolFolders(tools);
  UseDrives({{"sys", 1024}, {"data", 2048}}, "sys");
  Open();
  Install();
  ASSERT_TRUE(WaitForWindow(kBox, 10s));
  EXPECT_TRUE(Photo("no-room-no-tool", kBox));
  EXPECT_NE(BoxText().find(language_.Text(u"no_clean_disk_tool")), std::u16string::npos);
  EXPECT_FALSE(ControlShown(u"btn_cancel", kBox));
  ASSERT_TRUE(Press(u"btn_close", kBox));
  EXPECT_EQ(Page(), "before");

  const std::string ran = Root() + "tool.ran";
  WriteWholeFile(tools + "/baobab", "#!/bin/sh\nprintf '%s' \"$1\" > " + ran + "\n");
  chmod((tools + "/baobab").c_str(), 0755);
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForWindow(kBox, 10s));
  EXPECT_EQ(BoxText().find(language_.Text(u"no_clean_disk_tool")), std::u16string::npos);
  EXPECT_EQ(ControlText(u"btn_cancel", kBox), language_.Text(u"clean_disk"));
  ASSERT_TRUE(Press(u"btn_cancel", kBox));
  ASSERT_TRUE(WaitForLog("[INFO] call clean_mgr, ret=[0].", 20s)) << Log();
  const std::u16string folder = ControlText(u"edit_install_dir");
  EXPECT_EQ(ReadWholeFile(ran), WideToUtf8(platform::GetDriveRootOf(folder)));
  // Still no room: the question comes again.
  ASSERT_TRUE(Answer(u"btn_close", kBox));
  EXPECT_EQ(Page(), "before");
}

// The disk fills up while downloading and no drive has more room: without a disk usage tool the
// question says so and its button only closes it; the retry follows as ever.
TEST_F(StartPageTest, ADiskFullWhileDownloadingSaysWhenThereIsNoTool) {
  std::filesystem::create_directories(Root() + "tools");
  const ToolFolders toolFolders(Root() + "tools");
  ServeProduct(false, "throttle:200000");
  NuvMgr& mgr = Open();
  Install();
  ASSERT_TRUE(WaitForPage("download", 20s)) << Log();
  WithMain([&mgr](NuvWnd& w) {
    for (const auto& task : mgr.tasks)
      if (task->type == kTaskProduct) w.OnFinished(*task, 10);  // the engine's "disk full"
  });
  ASSERT_TRUE(WaitForWindow(kBox, 10s));
  EXPECT_TRUE(Photo("disk-full-no-tool", kBox));
  EXPECT_EQ(BoxText(), language_.Text(u"not_enough_disk_space") + u" " +
                           language_.Text(u"no_clean_disk_tool"));
  EXPECT_EQ(ControlText(u"btn_ok", kBox), language_.Text(u"ok"));
  EXPECT_FALSE(ControlShown(u"btn_cancel", kBox));
  ASSERT_TRUE(Press(u"btn_ok", kBox));
  EXPECT_TRUE(WaitForLog("[WARN] downloading, close not enough disk space tip.", 10s));
  EXPECT_TRUE(WaitForLog("[INFO] NuvWnd OnFinished, retry=[1].", 10s)) << Log();
  WithMain([](NuvWnd& w) { w.Post(WM_EXIT_APP); });
  ASSERT_TRUE(WaitForExit(30s));
}

TEST_F(StartPageTest, TheLicenceLinkOpensAndClosesTheLicenceView) {
  Open();
  ASSERT_TRUE(Press(u"btn_eula"));
  WithMain([](NuvWnd& w) {
    EXPECT_EQ(w.WindowHeight(), NuvWnd::kLicenseHeight);
    EXPECT_EQ(w.ExtendMode(), NuvWnd::kExtendLicense);
  });
  EXPECT_TRUE(Photo("licence-view"));
  ASSERT_TRUE(Press(u"btn_privacy"));
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.ExtendMode(), NuvWnd::kExtendPrivacy); });
  ASSERT_TRUE(Press(u"btn_privacy"));
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.WindowHeight(), NuvWnd::kPageHeight); });
  // Escape never closes the window.
  host_->Key(SkinUI::kVkEscape, 0, u"NUV");
  EXPECT_EQ(Page(), "before");
}

// With the companion row the settings area is 472 pixels high, deeper than the skin's white
// ground: the window must stay white to its bottom edge, never show its own (cyan) background.
TEST_F(StartPageTest, TheSettingsAreaWithTheCompanionRowIsWhiteToItsBottom) {
  const std::string companion = ServePackage("motif.run", SetupSettings("Motif"));
  UseProduct({kPid,
              Cloud().Base() + Served("capturo.run").urlPath,
              {{"10819", "Motif", companion, "false", "1"}}});
  Open();
  ASSERT_TRUE(WaitForInit(20s));
  ASSERT_TRUE(Press(u"btn_settings"));
  WithMain([](NuvWnd& w) { EXPECT_EQ(w.WindowHeight(), NuvWnd::kSettingsWithCompanionHeight); });
  ASSERT_TRUE(Photo("settings-companion"));
  const std::optional<picture::Picture> shot = picture::Load(PhotoPath("settings-companion"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->height, NuvWnd::kSettingsWithCompanionHeight);
  long cyan = 0;
  for (int y = 400; y < shot->height; ++y)
    for (int x = 0; x < shot->width; ++x)
      if ((shot->At(x, y) & 0xffffff) == 0x00ffff) ++cyan;
  EXPECT_EQ(cyan, 0) << "pixels of the window's own background show below the settings rows";
}

TEST_F(StartPageTest, ClosingBeforeInstallingAsksAndLeavesTheResumeShortcut) {
  Open();
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(Answer(u"btn_cancel", kBox, "close-question"));
  EXPECT_EQ(Page(), "before");
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(Answer(u"btn_ok", kBox));
  ASSERT_TRUE(WaitForExit(20s));
  EXPECT_EQ(CloseType(), "3");
  EXPECT_NE(DesktopEntry().find("Exec="), std::string::npos);
}

// The close-time offer of the service: "give up" ends the session, "continue" starts the
// install from the offer.
TEST_F(StartPageTest, TheCloseTimeOfferEitherEndsTheSessionOrStartsTheInstall) {
  Cloud().api->SetStrategy(
      "{\"id\":5,\"type\":1,\"tips\":{\"title\":\"Wait\",\"content\":\"Capturo is free.\"}}");
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "continue" : "give up");
    Open();
    // The offer comes once the init thread has read it.
    ASSERT_TRUE(WaitForInit(20s));
    ASSERT_TRUE(Press(u"cbx_agree"));
    ASSERT_TRUE(Press(u"btn_close"));
    ASSERT_TRUE(WaitForWindow(kBox, 10s));
    if (!accept) {
      EXPECT_TRUE(Photo("offer", kBox));
      ASSERT_TRUE(Press(u"btn_cancel", kBox));
      ASSERT_TRUE(WaitForExit(20s));
      EXPECT_EQ(CloseType(), "3");
      continue;
    }
    ASSERT_TRUE(Press(u"btn_ok", kBox));
    EXPECT_TRUE(WaitForPage("download", 20s)) << Log();
    WithMain([](NuvWnd& w) { w.Post(WM_EXIT_APP); });
    ASSERT_TRUE(WaitForExit(30s));
  }
}

}  // namespace

namespace {

// The free-membership offer: the address entry, the install started from it, and the service's
// refusal shown as a tip on the download page.
TEST_F(StartPageTest, TheMembershipOfferTakesAnAddressAndShowsTheServicesRefusal) {
  Cloud().api->SetStrategy(
      "{\"id\":9,\"type\":2,\"tips\":{\"title\":\"\",\"content\":\"A free month of Capturo.\"}}");
  Cloud().api->SetCode(std::string(testbed::ServiceApiSide::kRecoveryPath) + "/9/apply", 366001);
  NuvMgr& mgr = Open();
  ASSERT_TRUE(WaitForInit(20s));
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_close"));
  ASSERT_TRUE(WaitForWindow(u"nuv_redeembox", 10s));
  ASSERT_TRUE(Press(u"edit_email", u"nuv_redeembox"));
  ASSERT_TRUE(host_->Type(u"user@example.com", u"nuv_redeembox"));
  EXPECT_TRUE(Photo("redeem-box", u"nuv_redeembox"));
  ASSERT_TRUE(Press(u"btn_ok", u"nuv_redeembox"));
  ASSERT_TRUE(WaitForPage("download", 20s)) << Log();
  // The refusal arrives as a tip in the mask window over the download page.
  const auto deadline = std::chrono::steady_clock::now() + Patience(20s);
  while (!ControlShown(u"lbl_tips", u"nuv_mask") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ControlShown(u"lbl_tips", u"nuv_mask")) << Log();
  EXPECT_NE(Log().find("WM_APPLY_FINISH nErr = 366001"), std::string::npos);
  std::lock_guard<std::mutex> hold(mgr.runConfigLock);
  EXPECT_EQ(mgr.redeemEmail, "user@example.com");
}

}  // namespace

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A second click on Install while the first still waits for the session's plan is not taken:
// one run starts, with one download thread.
TEST_F(StartPageTest, ASecondInstallClickWhileTheRunStartsIsNotTaken) {
  // The plan waits on a slow service answer.
  Cloud().api->SetAnswer(testbed::ServiceApiSide::kRecoveryPath,
                         {200, "{\"code\":0,\"msg\":\"ok\",\"data\":null}", 2000});
  Open();
  ASSERT_TRUE(Press(u"cbx_agree"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(Press(u"btn_install"));
  ASSERT_TRUE(WaitForPage("download", 20s)) << Log();
  // The log is complete once the download thread has handed over to the install watcher.
  EXPECT_TRUE(WaitForLog("NuvWnd Download, create install thread.", 20s));
  host_->Settle(2000ms);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "[INFO] OnClick install."), 1u);
  EXPECT_EQ(Count(log, "[INFO] NuvWnd Download\n"), 1u);
  EXPECT_NE(log.find("click ignored while a command runs"), std::string::npos);
}

}  // namespace

namespace {

// The product's list of languages decides what the combo offers; names the table does not know
// are left out, and a session language that is not offered gives way to the first known one.
TEST_F(StartPageTest, TheLanguageListKeepsOnlyLanguagesTheTableKnows) {
  NuvMgr& mgr = Open();
  ASSERT_TRUE(WaitForInit(20s));
  struct Case {
    std::u16string list;
    std::vector<std::u16string> offered;
    std::u16string session;  // the session's language afterwards
  };
  const Case cases[] = {
      {u"Klingon,Elvish", {}, u"English"},  // nothing known: the combo is empty, the language stays
      {u"Deutsch,English", {u"English", u"Deutsch"}, u"English"},
      {u"Klingon,Deutsch", {u"Deutsch"}, u"Deutsch"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> hold(mgr.runConfigLock);
      mgr.SelectLang = u"English";
    }
    std::vector<std::u16string> offered;
    WithMain([&](NuvWnd& w) {
      w.FilterLanglist(c.list);
      auto* combo = w.Find<SkinUI::Combo>(u"cmb_language");
      for (int i = 0; i < combo->GetCount(); ++i) offered.push_back(combo->GetItemText(i));
    });
    EXPECT_EQ(offered, c.offered) << WideToUtf8(c.list);
    std::lock_guard<std::mutex> hold(mgr.runConfigLock);
    EXPECT_EQ(mgr.SelectLang, c.session) << WideToUtf8(c.list);
  }
}

// The companion offer's text carries the language table's font and colour markup: the check box
// draws it as rich text, never the markup itself.
TEST_F(StartPageTest, TheCompanionOfferShowsItsTextNotItsMarkup) {
  UseProduct({kPid, Cloud().Base() + "/pkg/capturo.run",
              {{"10819", "Motif", Cloud().Base() + "/pkg/motif.run", "false", "1"}}});
  Open();
  ASSERT_TRUE(WaitForInit(20s));
  ASSERT_TRUE(Press(u"btn_settings"));
  WithMain([](NuvWnd& w) {
    EXPECT_EQ(w.WindowHeight(), NuvWnd::kSettingsWithCompanionHeight);
    auto* companion = w.Find<SkinUI::CheckBox>(u"cbx_ext_install");
    ASSERT_NE(companion, nullptr);
    EXPECT_TRUE(companion->IsShownInWindow());
    EXPECT_NE(companion->GetText().find(u"{f 1}"), std::u16string::npos);
    EXPECT_TRUE(companion->IsRichText());
  });
  EXPECT_TRUE(Photo("settings-companion"));
}

// Exit chosen in the tray on the start page and then taken back at the question stays chosen:
// a run started later ends, not on the failed page, once its last retry fails.
TEST_F(StartPageTest, ATrayExitTakenBackOnTheStartPageStaysChosen) {
  Open();
  ASSERT_TRUE(WaitForInit(20s));
  ASSERT_TRUE(Press(u"btn_minimal"));
  ASSERT_TRUE(host_->TrayIcon(kTrayIconId).has_value());
  host_->QueueMenuAnswer(kTrayExitCommand);
  ASSERT_TRUE(host_->TrayEvent(kTrayIconId, SkinUI::kWmRButtonUp));
  ASSERT_TRUE(Answer(u"btn_cancel"));
  EXPECT_FALSE(Ended());
  WithMain([](NuvWnd& w) { EXPECT_TRUE(w.TrayExitChosen()); });
}

}  // namespace
