// A whole run through the main window as a user drives it: the start-up's window steps on the
// off-screen host with the shipped skin, the window's loop on a UI thread of its own, and the
// test pressing named controls, answering boxes and photographing every page and box.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "e2e_run.h"
#include "lang/language_table.h"
#include "toolkit/host/offscreen/offscreen_host.h"

class NuvWnd;
namespace SkinUI {
class WindowBase;
}

// "before", "download", "after" or "failed": the main window's page that is shown; "" when none
// is (window thread).
std::string PageOf(SkinUI::WindowBase& window);

class WindowRunTest : public E2eRunTest {
 protected:
  static constexpr const char* kPid = "10707";

  void SetUp() override;
  void TearDown() override;

  // The product package (and, unless withHelper is false, one dependent) served with digests;
  // a fault text ("throttle:N", ...) slows or breaks the product package's answers, and
  // installStepMs makes its installer pause after each progress message (a run that stays on
  // the download page long enough to be looked at).
  void ServeProduct(bool withHelper = true, const std::string& fault = {}, int installStepMs = 0);

  // The product's package answers 404 every time (a little late, so a user can act meanwhile).
  void ServeMissingProduct();

  // The banner page the server's runtime configuration names (ServeProduct), "" for none.
  std::string bannerUrl_;

  // The install folder the session starts with (as an earlier run's choice would be): on the
  // sandbox's data drive, where the free space is known. Empty: the configuration's default.
  std::string startFolder_;

  // The display scale the window opens on (device pixels per logical pixel).
  int scale_ = 1;

  // Start-up steps 5-11: a new controller with its configuration, run configuration and start
  // folder, and the language table. Open does this itself; a test that opens the window its
  // own way starts here.
  // `prepare` runs once the configuration is read, before the language table (the start-up's
  // command-line values).
  NuvMgr& PrepareSession(const std::function<void(NuvMgr&)>& prepare = {});
  // Start-up steps 5-16 with the window: PrepareSession, then the window made, shown and its
  // loop run on the UI thread.
  // The controller lives in the fixture, so that a test that stops early still ends its window
  // before the controller goes; each Open makes a new one (the previous window must have ended).
  NuvMgr& Open(const std::function<void(NuvMgr&)>& prepare = {});
  // Every wait below takes the limit a plain build needs and allows a sanitizer build longer
  // (support/patience.h).
  // The loop ended (the window quit) within the limit; the window is gone afterwards.
  bool WaitForExit(std::chrono::seconds limit);
  bool Ended() const { return uiEnded_.load(); }

  // "before", "download", "after", "failed", or "" (no window).
  std::string Page();
  bool WaitForPage(const std::string& page, std::chrono::seconds limit);
  // The init thread (plan, server configuration, analytics) has ended.
  bool WaitForInit(std::chrono::seconds limit);
  // Waits for a modal box of that class ("nuv_messagebox", ...) to be open.
  bool WaitForWindow(const std::u16string& className, std::chrono::seconds limit);
  // Runs code with the main window on the UI thread.
  void WithMain(const std::function<void(NuvWnd&)>& code);
  // A control's text / shown state in a window (the main window by default).
  std::u16string ControlText(const std::u16string& control, const std::u16string& window = u"NUV");
  bool ControlShown(const std::u16string& control, const std::u16string& window = u"NUV");

  bool Press(const std::u16string& control, const std::u16string& window = u"NUV");
  // Writes <build>/screenshots/window/<test>/<name>.png of the window; false when not drawn.
  bool Photo(const std::string& name, const std::u16string& window = u"NUV");
  std::string PhotoPath(const std::string& name) const;

  std::string CloseType() const;
  std::string Log() const;
  // Waits until the log holds the text (the log is written by many threads); false at the limit.
  bool WaitForLog(const std::string& text, std::chrono::seconds limit) const;
  std::string DesktopEntry() const;

  SkinUI::OffscreenHost* host_ = nullptr;
  LanguageTable language_;

 private:
  std::unique_ptr<NuvMgr> mgr_;
  std::thread ui_;
  std::atomic<bool> uiEnded_{false};
  std::unique_ptr<ScopedEnv> home_;
};
