// nuvshow OUTDIR [key=value ...]: runs the downloader with its main window on the off-screen
// host and presses, as a user would, the agreement box, Install, and on the after page Run,
// writing a picture of every page into OUTDIR and saying on the console what it did. Started
// with OnlyForkInstallDependent=1 (as the run starts its fork instance), it is that instance. Exit codes:
// 0 the product was installed and started, 1 the run did not get there, 255 an early stop of the
// start-up, 64 this text.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lang/language_table.h"
#include "session/nuv_mgr.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "shell/window_startup.h"
#include "toolkit/host/offscreen/offscreen_host.h"
#include "toolkit/window/window_base.h"
#include "ui/shown_page.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

// Set once the window's loop has ended: nothing is asked of the window after that.
std::atomic<bool> g_loopEnded{false};

constexpr const char* kUsage =
    "usage: nuvshow OUTDIR [key=value ...]\n"
    "Runs the downloader with its window off screen, presses the agreement box, Install and\n"
    "Run as a user would and writes a picture of every page into OUTDIR. Exit codes: 0 the\n"
    "product was installed and started, 1 the run did not get there, 255 an early stop of the\n"
    "start-up, 64 this text.";

// Which page the main window shows, read on the window's thread.
std::string Page(SkinUI::OffscreenHost& host) {
  std::string page;
  if (g_loopEnded) return page;
  host.WithWindow(u"NUV", [&](SkinUI::WindowBase* w) {
    if (w) page = ShownPage(*w);
  });
  return page;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (g_loopEnded || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The user's side of the run; true when the product was started.
bool DriveRun(SkinUI::OffscreenHost& host, const std::string& out) {
  auto photo = [&](const std::string& name) {
    host.Settle(2000ms);
    const std::string path = out + "/" + name + ".png";
    if (host.Snapshot(path, u"NUV")) std::printf("   picture: %s\n", path.c_str());
  };
  auto pageIs = [&](const char* page) { return [&host, page] { return Page(host) == page; }; };

  host.Settle(5000ms);
  std::printf("== the start page is up\n");
  photo("1-before");
  std::printf("== ticking the agreement box and pressing Install\n");
  host.Press(u"cbx_agree", u"NUV");
  host.Press(u"btn_install", u"NUV");
  if (!WaitFor(pageIs("download"), 30s)) {
    std::printf("   the download page did not come (page: %s)\n", Page(host).c_str());
    return false;
  }
  std::this_thread::sleep_for(1500ms);  // a progress tick or two
  photo("2-download");
  std::printf("== downloading and installing\n");
  if (!WaitFor([&] { const std::string p = Page(host); return p == "after" || p == "failed"; },
               600s)) {
    std::printf("   the run did not end in time\n");
    return false;
  }
  if (Page(host) == "failed") {
    photo("3-failed");
    std::printf("   the run failed: the failed page is up\n");
    host.Press(u"btn_close", u"NUV");
    return false;
  }
  photo("3-after");
  std::printf("== installed; pressing Run\n");
  host.Press(u"btn_run", u"NUV");
  return true;
}

// The run starts its fork instance as this program again, with the fork arguments and no
// picture folder: that instance keeps its window hidden and nobody presses anything in it.
bool StartedAsForkInstance(int argc, char** argv) {
  return argc > 1 && std::string(argv[1]) == "OnlyForkInstallDependent=1";
}

int RunForkInstance(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const int refused = RefuseOtherArguments(args, "nuvshow", kUsage)) return refused;
  StartupHooks hooks;
  hooks.openWindow = OpenMainWindowOffscreen;
  hooks.runWindow = RunMainWindowLoop;
  return RunStartup(args, GetNuvMgr(), hooks);
}

}  // namespace

int main(int argc, char** argv) {
  if (StartedAsForkInstance(argc, argv)) return RunForkInstance(argc, argv);
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "%s\n", kUsage);
    return 64;
  }
  const std::string out = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (const int refused = RefuseOtherArguments(args, "nuvshow", kUsage)) return refused;
  std::filesystem::create_directories(out);

  bool started = false;
  StartupHooks hooks;
  hooks.openWindow = OpenMainWindowOffscreen;
  hooks.runWindow = [&](NuvMgr& mgr, LanguageTable& language) {
    auto* host = dynamic_cast<SkinUI::OffscreenHost*>(&SkinUI::CurrentHost());
    std::thread user([&] {
      started = host && DriveRun(*host, out);
      if (!started && host && !g_loopEnded) {
        // Whatever page it stopped on, the session ends the way a closed window ends it.
        host->WithWindow(u"NUV", [](SkinUI::WindowBase* w) {
          if (w) w->Post(WM_EXIT_APP);
        });
      }
    });
    RunMainWindowLoop(mgr, language);
    g_loopEnded = true;
    user.join();
  };
  const int startup = RunStartup(args, GetNuvMgr(), hooks);
  if (startup != 0) return startup;
  std::printf("== run %s\n", started ? "complete: the product was started" : "did not complete");
  return started ? 0 : 1;
}
