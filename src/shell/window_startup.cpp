#include "shell/window_startup.h"

#include <optional>
#include <string>

#include "log/simple_log.h"
#include "platform/os/resources.h"
#include "session/nuv_mgr.h"
#include "shell/elevation.h"
#include "toolkit/archive/skin_resources.h"
#include "toolkit/host/host.h"
#include "toolkit/host/offscreen/offscreen_host.h"
#include "toolkit/window/window_base.h"
#include "ui/browser/web_engine.h"
#include "ui/browser/webkit_module.h"
#include "ui/nuv_wnd.h"
#ifdef NUV_HAVE_GTK_HOST
#include "toolkit/host/gtk/gtk_host.h"
#endif

namespace {

constexpr int kSkinResource = 133;
constexpr int kIconResource = 101;

}  // namespace

void UseSkinArchive() {
  SkinUI::SkinResources& resources = SkinUI::SkinResources::Get();
  std::optional<std::string> zip = nuv::os::LoadResource("ZIPRES", kSkinResource);
  if (!zip || zip->empty()) {
    resources.Clear();  // no skin: the window opens empty
    return;
  }
  if (resources.SetResourceZip(std::move(*zip))) resources.LoadSkin("skin.xml");
}

namespace {

// GTK when a display opens; otherwise windows live off screen.
bool UseWindowHost() {
#ifdef NUV_HAVE_GTK_HOST
  if (std::unique_ptr<SkinUI::Host> gtk = SkinUI::CreateGtkHost()) {
    SkinUI::SetHost(std::move(gtk));
    NUV_LOG(3, "[INFO] window host=[gtk]");
    // The web engine is loaded with the first view, which the window makes once it is on the
    // screen: loading it first held the window back by a good part of its start.
    SetWebEngineFactory([](WebEngineSink& sink, const WebViewOptions& options) {
      InstallWebKitModule();  // replaces this factory (or leaves views without pages)
      return CreateWebEngine(sink, options);
    });
    return true;
  }
#endif
  SetWebEngineFactory({});  // pages are fetched, not shown
  SkinUI::SetHost(std::make_unique<SkinUI::OffscreenHost>());
  NUV_LOG(3, "[INFO] window host=[offscreen]");
  return false;
}

}  // namespace

namespace {

// Makes, registers and shows the main window (hidden in fork mode).
bool CreateMainWindow(NuvMgr& mgr, LanguageTable& language) {
  auto* window = new NuvWnd(mgr, language);
  const uint32_t handle = window->Create(nullptr, mgr.ProductName);
  if (handle == 0) {
    delete window;
    return false;
  }
  NUV_LOG(3, "[INFO] NuvWnd handle=[%x]", handle);
  mgr.mainWnd = handle;

  window->SetIcon(kIconResource);
  window->CenterWindow();
  if (!mgr.forkMode) window->ShowWindow(true, true);
  return true;
}

}  // namespace

bool OpenMainWindow(NuvMgr& mgr, LanguageTable& language) {
  UseSkinArchive();
  const bool onScreen = UseWindowHost();
  if (!onScreen && !mgr.forkMode) {
    // Nobody could press a button: an interactive run needs a display.
    NUV_LOG(1, "[ERROR] no display for the window, an interactive run needs one.");
    SayNoDisplay();
    return false;
  }
  return CreateMainWindow(mgr, language);
}

bool OpenMainWindowOffscreen(NuvMgr& mgr, LanguageTable& language) {
  return OpenMainWindowOffscreenAtScale(mgr, language, 1);
}

bool OpenMainWindowOffscreenAtScale(NuvMgr& mgr, LanguageTable& language, int scale) {
  UseSkinArchive();
  SetWebEngineFactory({});
  SkinUI::SetHost(std::make_unique<SkinUI::OffscreenHost>(scale));
  NUV_LOG(3, "[INFO] window host=[offscreen]");
  return CreateMainWindow(mgr, language);
}

void RunMainWindowLoop(NuvMgr& mgr, LanguageTable&) {
  if (mgr.mainWnd == 0) return;
  SkinUI::RunMessageLoop();
  // The window ends the loop from its exit path; its workers are joined as it goes away.
  if (SkinUI::WindowBase* window = SkinUI::WindowBase::FromHandle(mgr.mainWnd)) window->Destroy();
}
