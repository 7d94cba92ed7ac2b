// A whole install driven through the accessibility bus alone: the real main window on Xvfb with
// GTK's bridge on, and tests/window_gtk/atspi_walk.py finding every control by role and name and
// acting through accessible actions (declining the privacy box, toggling the agreement, pressing
// Install, reading the progress bar, pressing Run) while it checks the tree of every page and box.
// One ctest entry per display scale; it skips without Xvfb, python3-gi or the accessibility bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "lang/language_table.h"
#include "platform/os/process.h"
#include "shell/window_startup.h"
#include "support/patience.h"
#include "toolkit/host/host.h"
#include "toolkit/window/message_loop.h"
#include "toolkit/window/window_base.h"
#include "ui/nuv_wnd.h"
#include "window_run.h"
#include "xml/utf.h"
#include "xvfb_display.h"

using namespace std::chrono_literals;

namespace {

struct HostReset {
  ~HostReset() { SkinUI::SetHost(nullptr); }
};

std::string JsonString(const std::u16string& text) {
  std::string out = "\"";
  for (char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool HasPythonAtspi() {
  return RunTool({NUV_SYSTEM_PYTHON, "-c",
                  "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"}) ==
         0;
}

class AccessibleRunTest : public WindowRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(AccessibleRunTest, AWholeInstallThroughTheAccessibilityBusAlone) {
  static bool gtkOpened = false;
  if (gtkOpened) GTEST_SKIP() << "GTK was opened on another display in this process";
  gtkOpened = true;
  if (!HasPythonAtspi()) GTEST_SKIP() << "python3-gi with Atspi 2.0 is not installed";
  const int scale = GetParam();
  XvfbDisplay display(1024 * scale, 768 * scale);
  if (display.Name().empty()) GTEST_SKIP() << "no X server: " << display.Error();
  ScopedEnv displayEnv("DISPLAY", display.Name());
  ScopedEnv scaleEnv("GDK_SCALE", std::to_string(scale));
  unsetenv("NO_AT_BRIDGE");  // GTK's bridge to the accessibility bus on
  unsetenv("WAYLAND_DISPLAY");
  HostReset hostReset;

  // The accessibility bus and its registry up before GTK looks for them: on a busy machine a
  // bus started on GTK's first call may answer too late for the window to register.
  {
    nuv::os::SpawnOptions options;
    options.searchPath = true;
    const nuv::os::SpawnResult waiter = nuv::os::Spawn(
        {NUV_SYSTEM_PYTHON, NUV_SOURCE_DIR "/tests/window_gtk/atspi_walk.py", "--wait-for-bus",
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Patience(60s)).count())},
        options);
    ASSERT_TRUE(waiter.Started());
    ASSERT_EQ(nuv::os::WaitForExitWithin(waiter.pid, Patience(90s)), 0)
        << "the accessibility bus did not start";
  }

  ServeProduct(false, {}, 300);
  NuvMgr& mgr = PrepareSession();
  SkinUI::MessageLoop::Current().BindToCurrentThread();
  ASSERT_TRUE(OpenMainWindow(mgr, language_)) << Log();
  ASSERT_STREQ(SkinUI::CurrentHost().Name(), "gtk");

  // What the walker looks for, in the window's language: its texts and its pages' names.
  auto* window = dynamic_cast<NuvWnd*>(SkinUI::WindowBase::FromHandle(mgr.mainWnd));
  ASSERT_NE(window, nullptr);
  auto pageName = [&](const char16_t* page) {
    SkinUI::Control* c = window->FindControl(page);
    return c ? c->GetToolTip() : std::u16string();
  };
  const std::string texts =
      "{\"title\":" + JsonString(mgr.ProductName) +
      ",\"install\":" + JsonString(language_.Text(u"Btn_Install")) +
      ",\"run\":" + JsonString(language_.Text(u"Btn_Run")) +
      ",\"send_report\":" + JsonString(language_.Text(u"send_error_report")) +
      ",\"privacy_title\":" + JsonString(language_.Text(u"privacy_wnd_title")) +
      ",\"decline\":" + JsonString(language_.Text(u"privacy_wnd_not_agree")) +
      ",\"privacy_link\":" + JsonString(language_.Text(u"privacy_wnd_privacy")) +
      ",\"agree_prefix\":" + JsonString(language_.Text(u"main_privacy_tip")) +
      ",\"pages\":{\"before\":" + JsonString(pageName(u"lay_before")) +
      ",\"download\":" + JsonString(pageName(u"lay_download")) +
      ",\"after\":" + JsonString(pageName(u"lay_after")) + "}}";
  const std::string textsPath = Root() + "atspi-texts.json";
  const std::string reportPath =
      std::string(NUV_BINARY_DIR) + "/screenshots/window_gtk/atspi-scale" + std::to_string(scale) +
      ".json";
  std::filesystem::create_directories(std::filesystem::path(reportPath).parent_path());
  WriteWholeFile(textsPath, texts);

  // The walker runs beside the window's loop; the loop ends once Run started the product.
  nuv::os::SpawnOptions options;
  options.searchPath = true;
  const nuv::os::SpawnResult walker = nuv::os::Spawn(
      {NUV_SYSTEM_PYTHON, NUV_SOURCE_DIR "/tests/window_gtk/atspi_walk.py", textsPath, reportPath},
      options);
  ASSERT_TRUE(walker.Started());
  std::optional<int> walkerExit;
  std::thread watcher([&] {
    walkerExit = nuv::os::WaitForExitWithin(walker.pid, Patience(240s));
    if (!walkerExit) kill(walker.pid, SIGKILL);
    // A walker that failed or hung leaves the window waiting: end it as a user's exit would.
    if (walkerExit != 0) SkinUI::MessageLoop::Current().Post([] { SkinUI::QuitMessageLoop(0); });
  });
  RunMainWindowLoop(mgr, language_);
  watcher.join();

  const std::string report = ReadWholeFile(reportPath);
  ASSERT_EQ(walkerExit, 0) << "walker report: " << report << "\n" << Log();
  // The run ended with the product started, and the bus heard the bar move and the pages come.
  EXPECT_EQ(CloseType(), "0");
  EXPECT_NE(report.find("object:property-change:accessible-value"), std::string::npos) << report;
  EXPECT_NE(report.find("object:children-changed:add"), std::string::npos) << report;
  EXPECT_NE(report.find("object:state-changed:focused"), std::string::npos) << report;
  EXPECT_NE(report.find("object:state-changed:checked"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Scales, AccessibleRunTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Scale" + std::to_string(info.param);
                         });

}  // namespace
