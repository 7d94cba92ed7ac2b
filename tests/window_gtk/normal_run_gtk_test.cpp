// A normal install in the real main window on a real X server (Xvfb, no window manager), opened
// the way the start-up opens it (GTK host, shipped skin) and driven with the mouse only: xdotool
// moves to the centre of a named control and clicks. Every page is photographed from the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/window_startup.h"
#include "support/picture_compare.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/host/host.h"
#include "toolkit/window/message_loop.h"
#include "toolkit/window/window_base.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "window_run.h"
#include "xml/utf.h"
#include "xvfb_display.h"

using namespace std::chrono_literals;

namespace {

using SkinUI::Point;
using SkinUI::Rect;

constexpr auto kPoll = 50ms;

// The driver thread's view of the main window. Every question runs on the window thread; when
// no answer comes within the limit (the loop ended or is stuck) there is none, so the driver
// never waits unbounded and never touches a window that is gone.
class MainWindowProbe {
 public:
  explicit MainWindowProbe(uint32_t handle) : handle_(handle) {}

  // The question must capture by value: after a time-out it may still run later.
  template <class T>
  std::optional<T> Ask(std::function<std::optional<T>(NuvWnd&)> question,
                       std::chrono::milliseconds limit = 5000ms) const {
    auto answer = std::make_shared<std::promise<std::optional<T>>>();
    std::future<std::optional<T>> future = answer->get_future();
    const uint32_t handle = handle_;
    SkinUI::MessageLoop::Current().Post([handle, question, answer] {
      auto* window = dynamic_cast<NuvWnd*>(SkinUI::WindowBase::FromHandle(handle));
      answer->set_value(window ? question(*window) : std::nullopt);
    });
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  std::string Page() const {
    return Ask<std::string>([](NuvWnd& w) { return PageOf(w); }).value_or("");
  }

  bool WaitForPage(const std::string& page, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Page() != page) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(kPoll);
    }
    return true;
  }

  // The screen point at the centre of a control that is shown; none when it is not.
  std::optional<Point> CentreOf(std::u16string name) const {
    return Ask<Point>([name](NuvWnd& w) -> std::optional<Point> {
      w.Manager().LayoutIfNeeded();
      SkinUI::Control* c = w.FindControl(name);
      if (!c || !c->IsShownInWindow()) return std::nullopt;
      const Rect r = c->GetPos();
      const Rect screen = w.GetWindowRect();
      return Point{screen.left + r.left + r.Width() / 2, screen.top + r.top + r.Height() / 2};
    });
  }

  std::optional<Rect> WindowRect() const {
    return Ask<Rect>([](NuvWnd& w) -> std::optional<Rect> { return w.GetWindowRect(); });
  }

  std::u16string Text(std::u16string name) const {
    return Ask<std::u16string>([name](NuvWnd& w) -> std::optional<std::u16string> {
             SkinUI::Control* c = w.FindControl(name);
             return c ? std::optional(c->GetText()) : std::nullopt;
           })
        .value_or(u"");
  }

  bool AgreementTicked() const {
    return Ask<bool>([](NuvWnd& w) -> std::optional<bool> {
             auto* box = w.Find<SkinUI::CheckBox>(u"cbx_agree");
             return box && box->IsChecked();
           })
        .value_or(false);
  }

  // The exit a user's tray "exit" takes, for a drive that stopped half-way.
  void PostExit() const {
    Ask<bool>([](NuvWnd& w) -> std::optional<bool> { return w.Post(WM_EXIT_APP); });
  }

 private:
  uint32_t handle_;
};

// The display's scale (GDK_SCALE of the run): the window works in logical pixels, xdotool and the
// screen's pictures in device pixels.
int DisplayScale() {
  const char* scale = std::getenv("GDK_SCALE");
  return scale && std::string(scale) == "2" ? 2 : 1;
}

Rect OnScreen(const Rect& r) {
  const int s = DisplayScale();
  return {r.left * s, r.top * s, r.right * s, r.bottom * s};
}

bool ClickAt(Point p) {
  const int s = DisplayScale();
  return RunTool({"xdotool", "mousemove", std::to_string(p.x * s), std::to_string(p.y * s),
                  "click", "1"}) == 0;
}

bool Click(const MainWindowProbe& probe, const std::u16string& control) {
  const std::optional<Point> centre = probe.CentreOf(control);
  return centre && ClickAt(*centre);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

std::string ScreenshotPath(const std::string& page) {
  return std::string(NUV_BINARY_DIR) + "/screenshots/window_gtk/" + page +
         (DisplayScale() == 2 ? "@2x" : "") + ".png";
}

constexpr size_t kFlatPictureBytes = 1000;

// Until a window of this title is mapped. xdotool walks the window tree and stops with an X error
// when a window it walks goes away meanwhile (GTK and WebKit make and drop helper windows while
// the main window comes up), so a failed search is made again, a few times.
bool WaitUntilShown(const std::string& title) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The window's part of the screen as a PNG. GTK paints a frame after the change that the
// driver saw, so shots are taken until two in a row agree (a few at most).
bool Screenshot(const MainWindowProbe& probe, const std::string& page) {
  const std::string path = ScreenshotPath(page);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Taken until two shots in a row are the same picture (the window has finished drawing). A
  // window just mapped on a busy machine may not have its place yet, so a shot that fails (the
  // rectangle not on the screen) is taken again, a bounded number of times (some 10 s under a
  // sanitizer on a loaded machine).
  std::string previous;
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::optional<Rect> r = probe.WindowRect();
    if (r) r = OnScreen(*r);
    const std::string shot =
        r ? "xwd -root -silent -display \"$DISPLAY\" | xwdtopnm 2>/dev/null | pnmcut -left " +
                std::to_string(r->left) + " -top " + std::to_string(r->top) + " -width " +
                std::to_string(r->Width()) + " -height " + std::to_string(r->Height()) +
                " | pnmtopng > '" + path + "'"
          : std::string();
    // A picture of a few hundred bytes is one flat colour: the window is not drawn there yet.
    std::string current = shot.empty() || RunTool({"sh", "-c", shot}) != 0
                              ? std::string()
                              : ReadWholeFile(path);
    if (current.size() <= kFlatPictureBytes) {
      previous.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      continue;
    }
    if (current == previous) break;
    previous = std::move(current);
  }
  return !previous.empty();
}

// The mean brightness (0-255) of a part of a screenshot (logical pixels of the window); nothing
// when it cannot be measured.
std::optional<double> MeanBrightness(const std::string& png, const Rect& logical,
                                     const std::string& scratch) {
  const Rect part = OnScreen(logical);
  const std::string measure =
      "pngtopnm '" + png + "' | pnmcut -left " + std::to_string(part.left) + " -top " +
      std::to_string(part.top) + " -width " + std::to_string(part.Width()) + " -height " +
      std::to_string(part.Height()) + " | pamsumm -mean -brief > '" + scratch + "'";
  if (RunTool({"sh", "-c", measure}) != 0) return std::nullopt;
  try {
    return std::stod(ReadWholeFile(scratch));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Drops the window host before the X server goes.
struct HostReset {
  ~HostReset() { SkinUI::SetHost(nullptr); }
};

// A light banner, as the maker's are: the download page's photo is checked for brightness.
const char kBannerPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 0; height: 338px; font-family: "Noto Sans CJK SC", sans-serif; color: #23324a;
       background: linear-gradient(135deg, #f4f8ff 0%, #dce9ff 100%); overflow: hidden; }
.frame { position: absolute; left: 380px; top: 70px; width: 160px; height: 110px;
         border: 3px dashed #3d7bff; border-radius: 10px; }
h1 { position: absolute; left: 48px; top: 70px; margin: 0; font-size: 30px; }
p { position: absolute; left: 48px; top: 124px; margin: 0; font-size: 15px; color: #5a6b86; }
</style></head><body><div class="frame"></div><h1>Capturo 2.0</h1><p>截图、录屏、标注，一步到位</p>
<script>function VTAppInvoke(a) { fetch('/invoked', {method: 'POST', body: a}); return 1; }</script>
</body></html>)HTML";

// The licence page: says at which section it is (on load and on every fragment change).
const char kLicensePage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head>
<body style="font-family: 'Noto Sans CJK SC', sans-serif; font-size: 12px; color: #333">
<h3 id="license">Capturo 许可协议</h3><p style="height:300px">本软件按本协议授权使用。</p>
<h3 id="privacy">隐私政策</h3><p style="height:300px">我们只收集安装所需的信息。</p>
<script>
function report() { fetch('/fragment', {method: 'POST', body: location.hash}); }
report();
window.addEventListener('hashchange', report);
</script></body></html>)HTML";

// The fragments the licence page reported, in order.
std::vector<std::string> Fragments() {
  std::vector<std::string> out;
  for (const testbed::RecordedRequest& r : Cloud().server.Requests())
    if (r.method == "POST" && r.path == "/fragment" && r.finished) out.push_back(r.body);
  return out;
}

bool Reported(const std::string& fragment) {
  const std::vector<std::string> all = Fragments();
  return !all.empty() && all.back() == fragment;
}

// The bodies the banner page posted back (what "VTAppInvoke" received).
std::vector<std::string> Invocations() {
  std::vector<std::string> out;
  for (const testbed::RecordedRequest& r : Cloud().server.Requests())
    if (r.method == "POST" && r.path == "/invoked" && r.finished) out.push_back(r.body);
  return out;
}

// The size of the titled window on the X server's screen, in device pixels; nothing when it
// cannot be read.
std::optional<SkinUI::Size> DeviceSizeOf(const std::string& title, const std::string& scratch) {
  if (RunTool({"sh", "-c",
               "xdotool search --onlyvisible --name '^" + title +
                   "$' getwindowgeometry --shell > '" + scratch + "'"}) != 0)
    return std::nullopt;
  const std::string shell = ReadWholeFile(scratch);
  auto value = [&](const std::string& key) {
    const size_t at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
  };
  return SkinUI::Size{value("WIDTH"), value("HEIGHT")};
}

// The parameter is the display's scale (GDK_SCALE). GTK opens one display per process, so each
// scale runs in a process of its own (a ctest entry each).
class NormalRunGtkTest : public WindowRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(NormalRunGtkTest, ANormalInstallDrivenWithTheMouse) {
  static bool gtkOpened = false;
  if (gtkOpened) GTEST_SKIP() << "GTK was opened on another display in this process";
  gtkOpened = true;
  const int scale = GetParam();
  // The same logical screen at every scale.
  XvfbDisplay display(1024 * scale, 768 * scale);
  if (display.Name().empty()) GTEST_SKIP() << "no X server: " << display.Error();
  ScopedEnv displayEnv("DISPLAY", display.Name());
  ScopedEnv scaleEnv("GDK_SCALE", std::to_string(scale));
  unsetenv("WAYLAND_DISPLAY");
  HostReset hostReset;

  // The server's banner page, which tells the testbed when the program called it.
  Cloud().server.Canned().Set("GET", "/banner.html",
                              {200, kBannerPage, "text/html; charset=utf-8", {}});
  Cloud().server.Canned().Set("POST", "/invoked", {200, "", "text/plain", {}});
  // The licence page the configuration names (the endpoint table's licence address).
  Cloud().server.Canned().Set("GET", "/license",
                              {200, kLicensePage, "text/html; charset=utf-8", {}});
  Cloud().server.Canned().Set("POST", "/fragment", {200, "", "text/plain", {}});
  bannerUrl_ = Cloud().Base() + "/banner.html";
  // The installer pauses between its progress messages, so the download page stays up long
  // enough to be clicked through and photographed.
  ServeProduct(true, {}, 500);
  // The golden picture shows the shipped Chinese window, whatever the machine's locale.
  NuvMgr& mgr = PrepareSession([](NuvMgr& m) { m.SelectLang = u"中文简体"; });
  SkinUI::MessageLoop::Current().BindToCurrentThread();
  ASSERT_TRUE(OpenMainWindow(mgr, language_)) << Log();
  ASSERT_STREQ(SkinUI::CurrentHost().Name(), "gtk");
  const std::string title = WideToUtf8(mgr.ProductName);

  std::atomic<bool> loopEnded{false};
  std::string failure;
  std::thread driver([&] {
    const MainWindowProbe probe(mgr.mainWnd);
    auto step = [&](bool ok, const char* what) {
      if (!ok && failure.empty()) failure = what;
      return ok;
    };
    const bool drove =
        step(WaitUntilShown(title), "the window never showed on the screen") &&
        step(probe.WaitForPage("before", 10s), "no start page") &&
        step(Screenshot(probe, "1-before"), "screenshot of the start page") &&
        // The 600x400 window covers twice the device pixels at scale 2 and paints them all.
        step(DeviceSizeOf(title, Root() + "geometry.txt") ==
                 std::optional(SkinUI::Size{600 * scale, 400 * scale}),
             "the window's size on the screen") &&
        step(probe.Ask<int>([](NuvWnd& w) { return w.Manager().GetScale(); }) == scale,
             "the scale the window painted at") &&
        // The licence view below the page: the licence, then the privacy section, then closed.
        step(Click(probe, u"btn_eula") && WaitUntil([&] { return Reported("#license"); }, 20s),
             "the licence page at #license") &&
        step(Click(probe, u"btn_privacy") && WaitUntil([&] { return Reported("#privacy"); }, 20s),
             "the licence page at #privacy") &&
        // WebKit paints a moment after the page said where it is: shots until the text shows.
        step(WaitUntil(
                 [&] {
                   return Screenshot(probe, "1-licence") &&
                          // The section's heading, top left of the view.
                          MeanBrightness(ScreenshotPath("1-licence"), Rect{20, 404, 120, 428},
                                         Root() + "brightness.txt")
                                  .value_or(255) < 240;
                 },
                 20s),
             "the licence page never showed in the window") &&
        step(Click(probe, u"btn_privacy") &&
                 WaitUntil([&] { return !probe.CentreOf(u"web_license").has_value(); }, 10s),
             "closing the licence view") &&
        step(Click(probe, u"cbx_agree") && WaitUntil([&] { return probe.AgreementTicked(); }, 10s),
             "ticking the agreement") &&
        step(Click(probe, u"btn_install"), "clicking install") &&
        step(probe.WaitForPage("download", 20s), "no download page") &&
        // The photo shows the progress row once the first tick filled it.
        step(WaitUntil([&] { return !probe.Text(u"lbl_progress_value").empty(); }, 10s),
             "no progress on the download page") &&
        // The banner page is shown over the picture once it loaded, and was told so.
        step(WaitUntil([&] { return probe.CentreOf(u"web_banner").has_value(); }, 20s),
             "the banner was not shown") &&
        step(WaitUntil([&] { return !Invocations().empty(); }, 20s),
             "the banner page was not called") &&
        step(Screenshot(probe, "2-download"), "screenshot of the download page") &&
        step(probe.WaitForPage("after", 30s), "no after page") &&
        step(Screenshot(probe, "3-after"), "screenshot of the after page") &&
        step(Click(probe, u"btn_run"), "clicking run");
    if (!drove) probe.PostExit();
    // The window ends its loop once the product started (or the exit above was taken).
    if (!WaitUntil([&] { return loopEnded.load(); }, 30s)) {
      step(false, "the window's loop did not end");
      SkinUI::MessageLoop::Current().Quit(1);
    }
  });
  RunMainWindowLoop(mgr, language_);
  loopEnded = true;
  driver.join();

  ASSERT_TRUE(failure.empty()) << "failed at: " << failure << "\n" << Log();
  EXPECT_EQ(Invocations(), std::vector<std::string>{
                               "{\"action\":\"VT_APP_SHOW_CONTENT\",\"mode\":\"app_no_resp\","
                               "\"session_id\":\"1234567\",\"version\":\"1.0\",\"params\":{}}"});
  EXPECT_NE(Log().find("engine=[webkit]"), std::string::npos);
  EXPECT_EQ(CloseType(), "0");
  EXPECT_TRUE(std::filesystem::exists(StartRecord()));
  EXPECT_EQ(WaitForLines(StartRecord(), 1, 10s).size(), 1u);
  // The download page's overlay window is shaped to its minimise button: the light banner below
  // it must show through, not a black rectangle.
  EXPECT_GT(
      MeanBrightness(ScreenshotPath("2-download"), Rect{0, 40, 600, 330}, Root() + "brightness.txt")
          .value_or(0),
      128.0);
  if (scale == 2) {
    // On the screen the start page is the picture the off-screen host draws at scale 2.
    const std::optional<picture::Picture> shot = picture::Load(ScreenshotPath("1-before"));
    const std::optional<picture::Picture> golden =
        picture::Load(NUV_SOURCE_DIR "/tests/fixtures/window_golden/before@2x.png");
    ASSERT_TRUE(shot && golden);
    const picture::Comparison same = picture::Compare(*shot, *golden);
    EXPECT_TRUE(same.sameSize);
    EXPECT_LE(same.differentShare, picture::kGoldenDifferentShare)
        << same.differentShare * 100 << "% of the pixels differ from the golden picture";
  }
  for (const char* page : {"1-before", "2-download", "3-after"})
    std::printf("screenshot: %s\n", ScreenshotPath(page).c_str());
}

INSTANTIATE_TEST_SUITE_P(Scales, NormalRunGtkTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Scale" + std::to_string(info.param);
                         });

}  // namespace
