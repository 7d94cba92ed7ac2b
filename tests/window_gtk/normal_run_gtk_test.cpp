// A normal install in the real main window on a real display, opened the way the start-up opens
// it (GTK host, shipped skin) and driven as a user drives it: on X with the mouse (xdotool moves
// to the centre of a named control and clicks), on Wayland through the window's own input
// entry points (a headless compositor has no pointer to move). Every page and box is
// photographed from the screen (the root window, or the compositor's output) and judged against
// the window's own picture of the same moment: a box that shows black, or shows the window under
// it, fails.
//
// The desktops: a bare X server (no window manager, no compositor) at scale 1 and 2, X with a
// window manager and a compositing manager, and a headless Wayland compositor. GTK opens one
// display per process, so each desktop is a ctest entry of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.h"
#include "screen_check.h"
#include "shell/window_startup.h"
#include "support/patience.h"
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
constexpr const char16_t* kMain = u"NUV";
constexpr const char16_t* kMessageBox = u"nuv_messagebox";
constexpr const char16_t* kPrivacyBox = u"nuv_privacybox";
constexpr const char16_t* kMask = u"nuv_mask";

struct Desktop {
  DesktopKind kind;
  int scale;
  const char* name;
};

// The banner page: one flat dark colour, so that whatever an overlay leaves of it is known.
constexpr uint32_t kBannerColour = 0xff203a66;
const char kBannerPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #203a66; overflow: hidden; }
</style></head><body>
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

SkinUI::WindowBase* FindWindow(const std::u16string& className) {
  for (SkinUI::WindowBase* w : SkinUI::WindowBase::LiveWindows())
    if (w->ClassName() == className && w->IsVisible()) return w;
  return nullptr;
}

// What the screen should show over the main window's rectangle, as the windows themselves
// paint it (UI thread): the main window, the web views' rectangles, and the windows over it.
struct Layer {
  picture::Picture picture;
  Point at;  // device pixels from the main window's top-left corner
  std::string name;
  bool layered = false;  // mostly see-through
};
struct Scene {
  Rect main;  // the main window on the screen, logical pixels
  picture::Picture picture;
  std::vector<Rect> webViews;   // shown web views, in the main window's logical pixels
  std::vector<Layer> overlays;  // the windows over the main window, bottom first
  std::vector<std::string> windows;
  // Parts judged on their own as well (a small overlay is a small share of the whole).
  std::vector<Rect> parts;
};

// The driver thread's view of the windows. Every question runs on the window thread; when no
// answer comes within the limit (the loop ended or is stuck) there is none, so the driver never
// waits unbounded and never touches a window that is gone.
class Probe {
 public:
  explicit Probe(uint32_t mainHandle) : main_(mainHandle) {}

  // The question must capture by value: after a time-out it may still run later.
  template <class T>
  std::optional<T> Ask(std::function<std::optional<T>(NuvWnd&)> question,
                       std::chrono::milliseconds limit = 5000ms) const {
    auto answer = std::make_shared<std::promise<std::optional<T>>>();
    std::future<std::optional<T>> future = answer->get_future();
    const uint32_t handle = main_;
    SkinUI::MessageLoop::Current().Post([handle, question, answer] {
      auto* window = dynamic_cast<NuvWnd*>(SkinUI::WindowBase::FromHandle(handle));
      answer->set_value(window ? question(*window) : std::nullopt);
    });
    if (future.wait_for(Patience(limit)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  std::string Page() const {
    return Ask<std::string>([](NuvWnd& w) { return PageOf(w); }).value_or("");
  }

  // The centre of a shown control of a window, in screen (logical) pixels.
  std::optional<Point> CentreOf(std::u16string control, std::u16string window = kMain) const {
    return Ask<Point>([control, window](NuvWnd&) -> std::optional<Point> {
      SkinUI::WindowBase* w = FindWindow(window);
      if (!w) return std::nullopt;
      w->Manager().LayoutIfNeeded();
      SkinUI::Control* c = w->FindControl(control);
      if (!c || !c->IsShownInWindow() || !c->IsEnabled()) return std::nullopt;
      const Rect r = c->GetPos();
      const Rect screen = w->GetWindowRect();
      return Point{screen.left + r.left + r.Width() / 2, screen.top + r.top + r.Height() / 2};
    });
  }

  bool Shown(std::u16string window) const {
    return Ask<bool>([window](NuvWnd&) -> std::optional<bool> { return FindWindow(window); })
        .value_or(false);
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

  // A press and release at the centre of a control, through the window's input entry points:
  // what the host does with a mouse click, for a desktop without a pointer to move.
  bool Press(std::u16string control, std::u16string window = kMain) const {
    return Ask<bool>([control, window](NuvWnd&) -> std::optional<bool> {
             SkinUI::WindowBase* w = FindWindow(window);
             SkinUI::Control* c = w ? w->FindControl(control) : nullptr;
             if (!c || !c->IsShownInWindow()) return false;
             const Rect r = c->GetPos();
             const Point at{r.left + r.Width() / 2, r.top + r.Height() / 2};
             const Rect screen = w->GetWindowRect();
             SkinUI::MessageLoop::Current().Post([w, at, screen] {
               w->HostMouseMove(at);
               w->HostButtonDown(at, {screen.left + at.x, screen.top + at.y}, 1);
               w->HostButtonUp(at);
             });
             return true;
           })
        .value_or(false);
  }

  std::optional<Scene> Picture(int scale, std::u16string box) const {
    return Ask<Scene>([scale, box](NuvWnd& main) -> std::optional<Scene> {
      Scene scene;
      main.Manager().LayoutIfNeeded();
      scene.main = main.GetWindowRect();
      scene.picture = screen_check::OwnPicture(main, scale);
      scene.windows.push_back("main " + PageOf(main));
      for (const char16_t* name : {u"web_banner", u"web_license"})
        if (SkinUI::Control* c = main.FindControl(name); c && c->IsShownInWindow())
          scene.webViews.push_back(c->GetPos());
      for (const std::u16string& over : {std::u16string(kMask), box}) {
        SkinUI::WindowBase* w = over.empty() ? nullptr : FindWindow(over);
        if (!w) continue;
        w->Manager().LayoutIfNeeded();
        const Rect r = w->GetWindowRect();
        scene.overlays.push_back(
            {screen_check::OwnPicture(*w, scale),
             {(r.left - scene.main.left) * scale, (r.top - scene.main.top) * scale},
             WideToUtf8(over),
             w->Manager().Skin().layered});
        scene.windows.push_back(WideToUtf8(over));
        if (over == kMask) {
          // The overlay's one control on the page: the minimise button.
          if (SkinUI::Control* b = w->FindControl(u"btn_minimal"); b && b->IsShownInWindow())
            scene.parts.push_back(
                b->GetPos().Offset(r.left - scene.main.left, r.top - scene.main.top));
        } else {
          scene.parts.push_back(r.Offset(-scene.main.left, -scene.main.top));
        }
      }
      return scene;
    });
  }

  // The exit a user's tray "exit" takes, for a drive that stopped half-way.
  void PostExit() const {
    Ask<bool>([](NuvWnd& w) -> std::optional<bool> { return w.Post(WM_EXIT_APP); });
  }

 private:
  uint32_t main_;
};

Rect Scaled(const Rect& r, int s) {
  return {r.left * s, r.top * s, r.right * s, r.bottom * s};
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds plain) {
  const auto deadline = std::chrono::steady_clock::now() + Patience(plain);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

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

// Drops the window host before the display goes.
struct HostReset {
  ~HostReset() { SkinUI::SetHost(nullptr); }
};

class NormalRunGtkTest : public WindowRunTest, public ::testing::WithParamInterface<Desktop> {
 protected:
  std::string ShotFolder() const {
    return std::string(NUV_BINARY_DIR) + "/screenshots/window_gtk/" + GetParam().name + "/";
  }

  // Where the main window is on the screen, in device pixels.
  Rect OnScreen(const Rect& logical) const { return Scaled(logical, GetParam().scale); }

  // Photographs the main window's rectangle from the screen until it shows what the windows
  // paint (they paint a moment after the change the driver saw): the picture is kept as
  // <name>.png; false, with what was seen in `seen`, when it never did.
  bool PhotoMatches(const Probe& probe, const std::string& name, std::u16string box,
                    std::string& seen) {
    const int scale = GetParam().scale;
    const std::string keep = ShotFolder() + name;
    const auto deadline = std::chrono::steady_clock::now() + Patience(15s);
    for (;;) {
      std::optional<Scene> scene = probe.Picture(scale, box);
      std::optional<picture::Picture> screen = desktop_->Capture(Root() + "capture");
      if (scene && screen) {
        screen_check::Verdict verdict = desktop_->IsX() ? JudgeInPlace(*scene, *screen, keep)
                                                        : JudgeEachWindow(*scene, *screen, keep);
        seen = verdict.what + "; windows:";
        for (const std::string& w : scene->windows) seen += " " + w;
        if (verdict.same) return true;
      } else {
        seen = scene ? "no picture of the screen" : "the window did not answer";
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(200ms);
    }
  }

  // The main window's picture with its web views as the screen should show them: the banner
  // in its one flat colour, another page taken from the screen (not ours to judge).
  picture::Picture MainExpected(const Scene& scene, const picture::Picture& shot) const {
    picture::Picture expected = scene.picture;
    for (const Rect& web : scene.webViews) {
      const Rect device = OnScreen(web);
      if (web.top == 0) {
        picture::Picture flat = screen_check::Crop(expected, device);
        std::fill(flat.pixels.begin(), flat.pixels.end(), kBannerColour);
        screen_check::PasteOver(expected, flat, device.left, device.top);
      } else {
        screen_check::CopyPart(expected, shot, device);
      }
    }
    return expected;
  }

  // On X the windows are where they put themselves: the main window's rectangle is judged with
  // the windows over it laid on, and each box and button on its own.
  screen_check::Verdict JudgeInPlace(const Scene& scene, const picture::Picture& screen,
                                     const std::string& keep) const {
    const picture::Picture shot = screen_check::Crop(screen, OnScreen(scene.main));
    picture::Picture expected = MainExpected(scene, shot);
    for (const Layer& layer : scene.overlays)
      screen_check::PasteOver(expected, layer.picture, layer.at.x, layer.at.y);
    screen_check::Verdict verdict = screen_check::Judge(shot, expected, keep);
    for (const Rect& part : scene.parts) {
      if (!verdict.same) break;
      const Rect device = OnScreen(part);
      verdict = screen_check::Judge(screen_check::Crop(shot, device),
                                    screen_check::Crop(expected, device), keep + ".part");
      if (!verdict.same) verdict.what = "a box or button: " + verdict.what;
    }
    if (verdict.same) picture::Save(shot, keep + ".png");
    return verdict;
  }

  // A Wayland compositor places every window itself and tells no client where: each window is
  // found on the screen by its own picture and judged there. The download page's overlay,
  // nearly all see-through, has too little of its own to be found; it is not judged here.
  screen_check::Verdict JudgeEachWindow(const Scene& scene, const picture::Picture& screen,
                                        const std::string& keep) const {
    screen_check::Verdict verdict;
    // The boxes first: they lie over the main window.
    std::vector<Rect> boxes;
    for (const Layer& layer : scene.overlays) {
      if (layer.layered) continue;
      const std::optional<Point> at = screen_check::Locate(screen, layer.picture, {0, 0});
      if (!at) {
        verdict.what = layer.name + " is not on the screen";
        return verdict;
      }
      const Rect placed = Rect::FromXYWH(at->x, at->y, layer.picture.width, layer.picture.height);
      const picture::Picture shot = screen_check::Crop(screen, placed);
      verdict = screen_check::Judge(shot, layer.picture, keep + "." + layer.name);
      if (!verdict.same) {
        verdict.what = layer.name + ": " + verdict.what;
        return verdict;
      }
      picture::Save(shot, keep + "." + layer.name + ".png");
      boxes.push_back(placed);
    }
    const Rect guess = OnScreen(scene.main);
    std::vector<Rect> webViews;
    for (const Rect& web : scene.webViews) webViews.push_back(OnScreen(web));
    const std::optional<Point> shift =
        screen_check::Locate(screen, scene.picture, {guess.left, guess.top}, boxes, webViews);
    if (!shift) {
      verdict.what = "the main window is not on the screen";
      return verdict;
    }
    const Rect main = guess.Offset(shift->x, shift->y);
    const picture::Picture shot = screen_check::Crop(screen, main);
    picture::Picture expected = MainExpected(scene, shot);
    // Where a box lies over the main window, the main window is not to be seen; nor where it
    // reaches past the screen's edge (the crop has nothing there).
    for (const Rect& box : boxes)
      screen_check::CopyPart(expected, shot, box.Offset(-main.left, -main.top));
    for (size_t i = 0; i < shot.pixels.size(); ++i)
      if (shot.pixels[i] == 0) expected.pixels[i] = 0;
    verdict = screen_check::Judge(shot, expected, keep);
    if (verdict.same) picture::Save(shot, keep + ".png");
    return verdict;
  }

  // Waits for the folder chooser, checks that all of it lies on the screen, keeps its photo and
  // cancels it.
  bool FolderChooserFits(const Probe& probe, std::string& seen) {
    std::optional<Rect> chooser;
    const bool shown = WaitUntil(
        [&] {
          chooser = probe.Ask<Rect>([](NuvWnd&) -> std::optional<Rect> {
            GList* all = gtk_window_list_toplevels();
            std::optional<Rect> found;
            for (GList* l = all; l; l = l->next) {
              GtkWidget* w = GTK_WIDGET(l->data);
              GdkWindow* gdk = gtk_widget_get_window(w);
              if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_mapped(w) || !gdk) continue;
              GdkRectangle frame;
              gdk_window_get_frame_extents(gdk, &frame);
              found = Rect::FromXYWH(frame.x, frame.y, frame.width, frame.height);
            }
            g_list_free(all);
            return found;
          });
          return chooser.has_value();
        },
        10s);
    if (!shown) {
      seen = "no folder chooser on the screen";
      return false;
    }
    // Laid out and painted before the photo.
    std::this_thread::sleep_for(500ms);
    KeepScreen("3-folder-chooser");
    const Rect screen{0, 0, 1280, 800};
    // A Wayland client does not know where its windows are: there only the size counts.
    const bool fits = desktop_->IsX() ? screen.Intersect(*chooser) == *chooser
                                      : chooser->Width() <= screen.Width() &&
                                            chooser->Height() <= screen.Height();
    seen = "the chooser at " + std::to_string(chooser->left) + "," + std::to_string(chooser->top) +
           " " + std::to_string(chooser->Width()) + "x" + std::to_string(chooser->Height()) +
           " on a 1280x800 screen";
    probe.Ask<bool>([](NuvWnd&) -> std::optional<bool> {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data))
          gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
      g_list_free(all);
      return true;
    });
    // Gone from the screen (and the window takes input again) before the next click.
    const bool closed = WaitUntil(
        [&] {
          return probe
              .Ask<bool>([](NuvWnd& w) -> std::optional<bool> {
                GList* all = gtk_window_list_toplevels();
                bool open = false;
                for (GList* l = all; l; l = l->next)
                  open = open || (GTK_IS_FILE_CHOOSER_DIALOG(l->data) &&
                                  gtk_widget_get_mapped(GTK_WIDGET(l->data)));
                g_list_free(all);
                return !open && w.IsVisible();
              })
              .value_or(false);
        },
        10s);
    if (!closed) seen += "; the chooser did not close";
    return fits && closed;
  }

  // Keeps the whole screen as it is now (for a step that failed).
  std::string KeepScreen(const std::string& name) {
    std::optional<picture::Picture> screen = desktop_->Capture(Root() + "capture");
    const std::string path = ShotFolder() + name + ".png";
    return screen && picture::Save(*screen, path) ? path : "(no picture of the screen)";
  }

  std::unique_ptr<DesktopSession> desktop_;
};

TEST_P(NormalRunGtkTest, ANormalInstallOnTheScreen) {
  static bool gtkOpened = false;
  if (gtkOpened) GTEST_SKIP() << "GTK was opened on another display in this process";
  gtkOpened = true;
  const Desktop desktop = GetParam();
  const int scale = desktop.scale;
  // The same logical screen at every scale: a small laptop's.
  desktop_ = std::make_unique<DesktopSession>(desktop.kind, 1280 * scale, 800 * scale);
  if (!desktop_->Error().empty()) GTEST_SKIP() << NameOf(desktop.kind) << ": " << desktop_->Error();
  ScopedEnv scaleEnv("GDK_SCALE", std::to_string(scale));
  std::filesystem::create_directories(ShotFolder());
  HostReset hostReset;

  Cloud().server.Canned().Set("GET", "/banner.html",
                              {200, kBannerPage, "text/html; charset=utf-8", {}});
  Cloud().server.Canned().Set("POST", "/invoked", {200, "", "text/plain", {}});
  Cloud().server.Canned().Set("GET", "/license",
                              {200, kLicensePage, "text/html; charset=utf-8", {}});
  Cloud().server.Canned().Set("POST", "/fragment", {200, "", "text/plain", {}});
  bannerUrl_ = Cloud().Base() + "/banner.html";
  // The installer pauses between its progress messages, so the download page stays up long
  // enough to be photographed.
  ServeProduct(true, {}, 500);
  // The golden picture shows the shipped Chinese window, whatever the machine's locale.
  NuvMgr& mgr = PrepareSession([](NuvMgr& m) { m.SelectLang = u"中文简体"; });
  SkinUI::MessageLoop::Current().BindToCurrentThread();
  ASSERT_TRUE(OpenMainWindow(mgr, language_)) << Log();
  ASSERT_STREQ(SkinUI::CurrentHost().Name(), "gtk");
  const std::string title = WideToUtf8(mgr.ProductName);
  const bool mouse = desktop_->IsX();

  std::atomic<bool> loopEnded{false};
  std::string failure;
  std::thread driver([&] {
    const Probe probe(mgr.mainWnd);
    std::string seen;
    // A step that fails says which it was and what the driver saw, and keeps the screen.
    auto step = [&](bool ok, const std::string& what) {
      if (!ok && failure.empty()) {
        failure = what + "\n  seen: " + (seen.empty() ? "-" : seen) + "\n  page: " + probe.Page() +
                  "\n  screen: " + KeepScreen("failed-step");
      }
      seen.clear();
      return ok;
    };
    auto click = [&](const std::u16string& control, const std::u16string& window = kMain) {
      if (!mouse) return probe.Press(control, window);
      const std::optional<Point> centre = probe.CentreOf(control, window);
      if (!centre) {
        seen = WideToUtf8(control) + " is not shown";
        return false;
      }
      return RunTool({"xdotool", "mousemove", std::to_string(centre->x * scale),
                      std::to_string(centre->y * scale), "click", "1"}) == 0;
    };
    auto photo = [&](const std::string& name, const std::u16string& box = {}) {
      return step(PhotoMatches(probe, name, box, seen), "the screen shows " + name);
    };
    auto page = [&](const std::string& name, std::chrono::seconds limit) {
      return step(WaitUntil([&] { return probe.Page() == name; }, limit), "the " + name + " page");
    };
    auto box = [&](const std::u16string& name, bool open) {
      return step(WaitUntil([&] { return probe.Shown(name) == open; }, 10s),
                  WideToUtf8(name) + (open ? " opens" : " closes"));
    };
    const bool drove =
        // Mapped and drawn: the photo waits until the screen shows the window's picture.
        page("before", 20s) && photo("1-before") &&
        step(probe.Ask<int>([](NuvWnd& w) { return w.Manager().GetScale(); }) == scale,
             "the scale the window painted at") &&
        // Closing asks first; cancelling keeps the window.
        step(click(u"btn_close"), "clicking close") && box(kMessageBox, true) &&
        photo("2-close-question", kMessageBox) &&
        step(click(u"btn_cancel", kMessageBox), "cancelling the close question") &&
        box(kMessageBox, false) &&
        // The settings area, then the folder chooser from it.
        step(click(u"btn_settings"), "clicking the settings") &&
        step(WaitUntil([&] { return probe.CentreOf(u"btn_select_dir").has_value(); }, 10s),
             "the settings area opens") &&
        photo("3-settings") && step(click(u"btn_select_dir"), "clicking the folder button") &&
        step(FolderChooserFits(probe, seen), "the folder chooser fits the screen") &&
        step(click(u"btn_settings"), "closing the settings") &&
        step(WaitUntil([&] { return !probe.CentreOf(u"btn_select_dir").has_value(); }, 10s),
             "the settings area closes") &&
        // The licence view below the page: the licence, then the privacy section, then closed.
        step(click(u"btn_eula") && WaitUntil([&] { return Reported("#license"); }, 20s),
             "the licence page at #license") &&
        step(click(u"btn_privacy") && WaitUntil([&] { return Reported("#privacy"); }, 20s),
             "the licence page at #privacy") &&
        photo("4-licence") &&
        step(click(u"btn_privacy") &&
                 WaitUntil([&] { return !probe.CentreOf(u"web_license").has_value(); }, 10s),
             "closing the licence view") &&
        // Install without the agreement: the privacy box asks, and agreeing there starts.
        step(click(u"btn_install"), "clicking install") && box(kPrivacyBox, true) &&
        photo("5-privacy-box", kPrivacyBox) &&
        step(click(u"btn_agree_install", kPrivacyBox), "agreeing in the privacy box") &&
        page("download", 20s) &&
        step(WaitUntil([&] { return !probe.Text(u"lbl_progress_value").empty(); }, 20s),
             "progress on the download page") &&
        // The banner page is shown under the overlay once it loaded, and was told so.
        step(WaitUntil([&] { return probe.CentreOf(u"web_banner").has_value(); }, 20s),
             "the banner is shown") &&
        step(WaitUntil([&] { return !Invocations().empty(); }, 20s), "the banner page is called") &&
        photo("6-download") && page("after", 60s) && photo("7-after") &&
        step(click(u"btn_run"), "clicking run");
    if (!drove) probe.PostExit();
    // The window ends its loop once the product started (or the exit above was taken).
    if (!WaitUntil([&] { return loopEnded.load(); }, 30s)) {
      step(false, "the window's loop ends");
      SkinUI::MessageLoop::Current().Quit(1);
    }
  });
  RunMainWindowLoop(mgr, language_);
  loopEnded = true;
  driver.join();

  ASSERT_TRUE(failure.empty()) << NameOf(desktop.kind) << ", failed at: " << failure << "\n"
                               << Log();
  EXPECT_EQ(Invocations(), std::vector<std::string>{
                               "{\"action\":\"VT_APP_SHOW_CONTENT\",\"mode\":\"app_no_resp\","
                               "\"session_id\":\"1234567\",\"version\":\"1.0\",\"params\":{}}"});
  EXPECT_NE(Log().find("engine=[webkit]"), std::string::npos);
  EXPECT_EQ(CloseType(), "0");
  EXPECT_EQ(WaitForLines(StartRecord(), 1, 10s).size(), 1u);
  if (scale == 2) {
    // On the screen the start page is the picture the off-screen host draws at scale 2.
    const std::optional<picture::Picture> shot = picture::Load(ShotFolder() + "1-before.png");
    const std::optional<picture::Picture> golden =
        picture::Load(NUV_SOURCE_DIR "/tests/fixtures/window_golden/before@2x.png");
    ASSERT_TRUE(shot && golden);
    const picture::Comparison same = picture::Compare(*shot, *golden);
    EXPECT_TRUE(same.sameSize);
    EXPECT_LE(same.differentShare, picture::kGoldenDifferentShare)
        << same.differentShare * 100 << "% of the pixels differ from the golden picture";
  }
  std::printf("screenshots: %s\n", ShotFolder().c_str());
}

INSTANTIATE_TEST_SUITE_P(Desktops, NormalRunGtkTest,
                         ::testing::Values(Desktop{DesktopKind::kBareX, 1, "Scale1"},
                                           Desktop{DesktopKind::kBareX, 2, "Scale2"},
                                           Desktop{DesktopKind::kCompositedX, 1, "Composited"},
                                           Desktop{DesktopKind::kWayland, 1, "Wayland"}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
