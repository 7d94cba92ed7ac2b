// The engine behind one web view: WebKitGTK in the GTK host (ui/browser/webkit/), a headless
// loader everywhere else. The control (CWebBrowserExUI) owns it and is its sink; every call and
// every callback happens on the window thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The document host settings a view is created with (the Windows host-information structure:
// size 20, the double-click field and the flags below).
struct DocHostInfo {
  uint32_t size = 0;
  uint32_t flags = 0;
  uint32_t doubleClick = 0;
};
inline constexpr uint32_t kDocHostDialog = 0x00000001;
inline constexpr uint32_t kDocHostDisableHelpMenu = 0x00000002;
inline constexpr uint32_t kDocHostNo3DBorder = 0x00000004;
inline constexpr uint32_t kDocHostScrollNo = 0x00000008;
inline constexpr uint32_t kDocHostTheme = 0x00040000;
inline constexpr uint32_t kDocHostNoTheme = 0x00080000;
inline constexpr uint32_t kDocHostNo3DOuterBorder = 0x00200000;

// How a load ended, as the engine saw it.
struct LoadResult {
  bool ok = false;     // a document arrived with a 2xx status (or about:blank)
  int status = 0;      // HTTP status of the main document, 0 when none came
  std::string reason;  // for the log when not ok: "status 404", "timed out", ...
};

class WebEngineSink {
 public:
  virtual ~WebEngineSink() = default;
  // The top-level document of the last navigation finished loading, well or not.
  virtual void OnLoadFinished(const std::u16string& url, const LoadResult& result) = 0;
  // window.external.VTClientFunction(request): the reply text.
  virtual std::u16string OnBridgeRequest(std::u16string_view request) = 0;
};

struct WebViewOptions {
  std::string name;  // the control's name, for log lines
  DocHostInfo hostInfo;
  bool contextMenu = false;  // the engine's default menu (else none)
  // A load that has not finished by then is stopped and reported as failed.
  std::chrono::milliseconds loadLimit{30000};
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual const char* Kind() const = 0;  // "webkit", "headless"
  // An http(s) address or "about:blank" (the control refuses everything else). A load replaces
  // the one before it, which then reports nothing.
  virtual void Navigate(const std::string& url) = 0;
  // Ends the current load, which then reports nothing.
  virtual void Stop() = 0;
  // Calls a function of the loaded document with one text argument; false when it could not be
  // started. A failure inside the page is logged as "[INFO] bstrDescription = %s".
  virtual bool CallFunction(const std::string& name, const std::string& argument) = 0;
  // The host's widget of the view (a GtkWidget*), or nullptr.
  virtual void* NativeWidget() = 0;
};

using WebEngineFactory =
    std::function<std::unique_ptr<WebEngine>(WebEngineSink& sink, const WebViewOptions& options)>;

// The factory for views created from now on; an empty one restores the headless loader. The
// start-up installs the WebKit engine with the GTK host.
void SetWebEngineFactory(WebEngineFactory factory);
// Views created from now on load nothing: every page but the blank one fails at once, as a
// failed load does (the GTK host without the WebKit module: the banner's picture stays, and the
// agreement pages open in the desktop user's browser). SetWebEngineFactory ends it.
void UseNoWebViews();
// False after UseNoWebViews(): pages the window would show in a view go to the browser instead.
bool WebViewsShowPages();
std::unique_ptr<WebEngine> CreateWebEngine(WebEngineSink& sink, const WebViewOptions& options);
// The headless loader: fetches the page over HTTP(S) and judges it by status, nothing rendered.
std::unique_ptr<WebEngine> CreateHeadlessEngine(WebEngineSink& sink, const WebViewOptions& options);
