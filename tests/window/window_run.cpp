/*
 * Drives the main window for end-to-end tests. SetUp gives each test a sandboxed home and start
 * folder, and the Serve methods publish the product and its runtime configuration on the test
 * server. PrepareSession builds a fresh controller, which Open hands to a UI thread that runs the
 * window loop on the off-screen host. Every later query or action reaches the window through host_
 * by window name, and each wait polls every kPoll until a limit stretched by Patience. The atomic
 * uiEnded_ is shared: the UI thread sets it when the loop returns, and the test thread's queries
 * then return empty or false.
 */
#include "window_run.h"

#include <filesystem>
#include <mutex>

#include "analytics/common_properties.h"
#include "shell/window_startup.h"
#include "support/patience.h"
#include "toolkit/host/host.h"
#include "toolkit/window/message_loop.h"
#include "toolkit/window/window_base.h"
#include "ui/nuv_wnd.h"
#include "ui/shown_page.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

// The wait loops in this file sleep this long between checks, so a condition is noticed roughly 20
// ms after it becomes true.
constexpr auto kPoll = 20ms;

}  // namespace

void WindowRunTest::SetUp() {
  E2eRunTest::SetUp();
  // The desktop user is the test's own, with a home in the sandbox (the resume shortcut goes
  // to its desktop).
  std::filesystem::create_directories(Root() + "home/Desktop");
  // Kept as a member so HOME points at the sandbox for the whole test; TearDown restores it by
  // resetting the member.
  home_ = std::make_unique<ScopedEnv>("HOME", Root() + "home");
  unsetenv("SUDO_USER");
  // Cleared so that CloseType reads only a value written during this test, not one left in the
  // same property by an earlier test.
  analytics::GetCommonProperties().SetText("closetype", "");
  startFolder_ = DriveRoot("data") + "apps/";
}

void WindowRunTest::TearDown() {
  // Nothing to end when Open never ran or the thread was already joined.
  if (ui_.joinable()) {
    if (!uiEnded_) {
      // A test that stopped early still ends its window the way a user's exit does.
      WithMain([](NuvWnd& w) { w.Post(WM_EXIT_APP); });
      WaitForExit(30s);
    }
    if (ui_.joinable()) ui_.join();
  }
  // The controller is destroyed only after the UI thread is joined, because that thread's window
  // works on it.
  mgr_.reset();
  home_.reset();
  E2eRunTest::TearDown();
}

void WindowRunTest::ServeProduct(bool withHelper, const std::string& fault, int installStepMs) {
  sample_setup::Settings settings = SetupSettings("Capturo");
  if (installStepMs > 0) settings.Set("step_ms", std::to_string(installStepMs));
  // Only the URL that is handed out carries the fault, so the digest read next is of the intact
  // package. For example, the fault "throttle:N" gives ".../capturo.run?fault=throttle:N", while
  // the md5 still matches the bytes once they arrive.
  const std::string url =
      ServePackage("capturo.run", settings) + (fault.empty() ? "" : "?fault=" + fault);
  const testbed::PackageInfo main = Served("capturo.run");
  // The runtime configuration repeats the same URL and digest, and adds a banner element only when
  // bannerUrl_ is set.
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + main.md5 + "</md5_64>" +
                         (bannerUrl_.empty() ? "" : "<banner_url>" + bannerUrl_ + "</banner_url>"));
  ProductDocument product{kPid, url, {}};
  if (withHelper)
    product.dependents.push_back(
        {"20001", "Helper", ServePackage("helper.run", SetupSettings("Helper"))});
  UseProduct(product);
}

void WindowRunTest::ServeMissingProduct() {
  const std::string url = Cloud().Base() + "/pkg/capturo.run?fault=status:404,delay:300";
  // Holds no download URL or digest; only the product document points at the failing URL.
  ServeRuntime(kPid, "<version>2.0.0.0</version>");
  UseProduct({kPid, url, {}});
}

NuvMgr& WindowRunTest::PrepareSession(const std::function<void(NuvMgr&)>& prepare) {
  // The previous window's thread must end before its controller is destroyed on the next line.
  if (ui_.joinable()) ui_.join();
  mgr_.reset();
  mgr_ = std::make_unique<NuvMgr>();
  NuvMgr& mgr = *mgr_;
  EXPECT_TRUE(mgr.LoadLocalXml());
  mgr.ReadRunConfig();
  if (!startFolder_.empty()) {
    // Done under the controller's runConfigLock and only when InstallPath is empty, so a folder
    // the run configuration already gave wins over startFolder_.
    std::lock_guard<std::mutex> hold(mgr.runConfigLock);
    if (mgr.InstallPath.empty()) mgr.InstallPath = Utf8ToWide(startFolder_);
  }
  // prepare sees the configuration that was read, and its changes to ProductBrand still decide
  // which language table loads.
  if (prepare) prepare(mgr);
  EXPECT_TRUE(language_.loadLangXML(mgr.ProductBrand));
  return mgr;
}

NuvMgr& WindowRunTest::Open(const std::function<void(NuvMgr&)>& prepare) {
  NuvMgr& mgr = PrepareSession(prepare);
  // Cleared before the thread starts, so queries made while the window opens don't see the
  // previous run's end.
  uiEnded_ = false;
  host_ = nullptr;
  std::mutex lock;
  std::condition_variable opened;
  bool ready = false;
  // The thread captures lock, opened and ready by reference. It touches them only before ready is
  // set, and Open waits for that before it returns.
  ui_ = std::thread([&, this] {
    SkinUI::MessageLoop::Current().BindToCurrentThread();
    // Made on this thread, which was bound to the message loop just above, so the window and its
    // loop share one thread.
    const bool made = OpenMainWindowOffscreenAtScale(mgr, language_, scale_);
    host_ = dynamic_cast<SkinUI::OffscreenHost*>(&SkinUI::CurrentHost());
    {
      // Notified under the lock: Open returns (and its condition variable goes) once it sees
      // `ready`, which may be before a notify made after the lock was let go.
      std::lock_guard<std::mutex> hold(lock);
      ready = true;
      opened.notify_all();
    }
    // When the window could not be made, no loop runs and uiEnded_ is set at once.
    if (made) RunMainWindowLoop(mgr, language_);
    uiEnded_ = true;
  });
  std::unique_lock<std::mutex> hold(lock);
  opened.wait(hold, [&] { return ready; });
  EXPECT_NE(mgr.mainWnd, 0u);
  // Gives the first page up to 5 s to finish drawing before the test looks at it.
  if (host_) host_->Settle(5000ms);
  return mgr;
}

bool WindowRunTest::WaitForExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
  while (!uiEnded_) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  if (ui_.joinable()) ui_.join();
  return true;
}

void WindowRunTest::WithMain(const std::function<void(NuvWnd&)>& code) {
  if (uiEnded_) return;
  host_->WithWindow(u"NUV", [&](SkinUI::WindowBase* w) {
    // code runs only when the window the host finds under "NUV" is a NuvWnd; otherwise nothing is
    // called.
    if (auto* main = dynamic_cast<NuvWnd*>(w)) code(*main);
  });
}

std::string PageOf(SkinUI::WindowBase& window) {
  return ShownPage(window);
}

std::string WindowRunTest::Page() {
  std::string page;
  if (uiEnded_) return page;
  host_->WithWindow(u"NUV", [&](SkinUI::WindowBase* w) {
    if (w) page = PageOf(*w);
  });
  return page;
}

bool WindowRunTest::WaitForPage(const std::string& page, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
  for (;;) {
    // Waiting for "" succeeds as soon as the window ends, because Page then returns "".
    if (Page() == page) return true;
    if (uiEnded_ || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

bool WindowRunTest::WaitForInit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
  for (;;) {
    bool done = false;
    // InitDone is read on the UI thread. Once the window has ended, done stays false and the loop
    // returns false.
    WithMain([&](NuvWnd& w) { done = w.InitDone(); });
    if (done) return true;
    if (uiEnded_ || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

bool WindowRunTest::WaitForWindow(const std::u16string& className, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
  for (;;) {
    for (const std::u16string& name : host_->WindowNames())
      if (name == className) return true;
    if (uiEnded_ || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

std::u16string WindowRunTest::ControlText(const std::u16string& control,
                                          const std::u16string& window) {
  std::u16string text;
  if (uiEnded_) return text;
  host_->WithWindow(window, [&](SkinUI::WindowBase* w) {
    // The text stays empty when the window or the control is not found.
    if (SkinUI::Control* c = w ? w->FindControl(control) : nullptr) text = c->GetText();
  });
  return text;
}

bool WindowRunTest::ControlShown(const std::u16string& control, const std::u16string& window) {
  bool shown = false;
  if (uiEnded_) return shown;
  host_->WithWindow(window, [&](SkinUI::WindowBase* w) {
    if (SkinUI::Control* c = w ? w->FindControl(control) : nullptr) shown = c->IsShownInWindow();
  });
  return shown;
}

bool WindowRunTest::Press(const std::u16string& control, const std::u16string& window) {
  return host_->Press(control, window);
}

std::string WindowRunTest::PhotoPath(const std::string& name) const {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // current_test_info is non-null only while a test runs, so each photo lands in a folder named
  // after the running test.
  return std::string(NUV_BINARY_DIR) + "/screenshots/window/" + info->name() + "/" + name + ".png";
}

bool WindowRunTest::Photo(const std::string& name, const std::u16string& window) {
  const std::string path = PhotoPath(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Lets pending drawing settle for up to 2 s, so the picture shows the latest state.
  host_->Settle(2000ms);
  return host_->Snapshot(path, window);
}

std::string WindowRunTest::CloseType() const {
  return analytics::GetCommonProperties().Get("closetype");
}

std::string WindowRunTest::Log() const {
  return ReadWholeFile(Root() + "test.log");
}

bool WindowRunTest::WaitForLog(const std::string& text, std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
  // The whole log is read again on every poll, because other threads keep appending to it.
  while (Log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

std::string WindowRunTest::DesktopEntry() const {
  // Reads the folder SetUp created. Directory order is unspecified, so with several .desktop files
  // any one of them may be returned; the result is empty when there is none.
  for (const auto& entry : std::filesystem::directory_iterator(Root() + "home/Desktop"))
    if (entry.path().extension() == ".desktop") return ReadWholeFile(entry.path().string());
  return {};
}
