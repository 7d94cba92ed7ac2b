/*
 * Implements the web view control. The first navigation builds the engine from the handler's
 * settings and the process-wide load limit, Navigate screens each address before the engine sees
 * it, and results come back through OnLoadFinished, which turns them into handler events. Bridge
 * requests pass straight to the control's PageBridge.
 */
#include "ui/browser/web_browser_ex.h"

#include <atomic>

#include "http/system_proxy.h"
#include "log/simple_log.h"
#include "toolkit/skin/attribute_values.h"
#include "xml/utf.h"

namespace {

// Read only when an engine is made, so a change leaves existing views as they are.
std::atomic<int64_t> g_loadLimitMs{30000};

bool IsWebAddress(std::u16string_view url) {
  auto starts = [&](std::u16string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t c = url[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts(u"http://") || starts(u"https://");
}

// An address for a log line: printable ASCII, cut short.
std::string Loggable(std::u16string_view url) {
  std::string out;
  // Cut at 300 units, with no marker that it was cut.
  for (size_t i = 0; i < url.size() && i < 300; ++i)
    out.push_back(url[i] >= 0x20 && url[i] < 0x7F ? static_cast<char>(url[i]) : '?');
  return out;
}

}  // namespace

void CWebBrowserEventHandlerEx::GetHostInfo(DocHostInfo& info) {
  info.size = 20;
  info.doubleClick = 0;
  // The flags are added to what the info already holds.
  info.flags |= kDocHostNo3DBorder | kDocHostScrollNo | kDocHostNoTheme | kDocHostNo3DOuterBorder;
}

CWebBrowserExUI::CWebBrowserExUI() = default;

CWebBrowserExUI::~CWebBrowserExUI() {
  // The engine's late answers must not reach a handler that is going away with the window.
  handler_ = nullptr;
  // Reset after handler_ is cleared, so the engine's teardown runs while the control is still
  // whole.
  engine_.reset();
}

void CWebBrowserExUI::SetLoadTimeLimit(std::chrono::milliseconds limit) {
  g_loadLimitMs = limit.count();
}

void* CWebBrowserExUI::GetInterface(std::u16string_view name) {
  if (SkinUI::EqualsNoCase(name, u"WebBrowserEx")) return this;
  return WebViewSlot::GetInterface(name);
}

void CWebBrowserExUI::EnsureEngine() {
  if (engine_) return;
  WebViewOptions options;
  options.name = WideToUtf8(GetName());
  if (handler_) {
    handler_->GetHostInfo(options.hostInfo);
    // The handler answers true when it handles the menu itself, so the engine's menu is on only
    // for false. Without a handler there is no menu and the host info stays empty.
    options.contextMenu = !handler_->ShowContextMenu();
  }
  options.loadLimit = std::chrono::milliseconds(g_loadLimitMs.load());
  engine_ = CreateWebEngine(*this, options);
  NUV_LOG(3, "[INFO] web view [%s] made, engine=[%s], flags=[0x%08X].", options.name.c_str(),
          engine_->Kind(), options.hostInfo.flags);
  if (void* widget = engine_->NativeWidget()) SetNativeChild(widget);
}

void CWebBrowserExUI::Navigate(const std::u16string& url) {
  WebViewSlot::Navigate(url);
  EnsureEngine();
  LoadResult refused;
  // about:blank skips both the scheme check and the proxy check.
  if (url == u"about:blank") {
    engine_->Navigate(WideToUtf8(url));
    return;
  }
  if (!IsWebAddress(url)) {
    NUV_LOG(2, "[WARN] web view [%s] refused url=[%s]: only http and https are loaded.",
            WideToUtf8(GetName()).c_str(), Loggable(url).c_str());
    refused.reason = "refused address";
  } else if (const ProxyChoice route = SystemProxyFor(WideToUtf8(url));
             route.kind == ProxyChoice::kUnusable) {
    // Not handed to the engine at all: a web engine may open connections for an address before
    // its navigation is decided, and those would leave the user's proxy out.
    NUV_LOG(2, "[WARN] web view [%s] refused url=[%s]: %s.", WideToUtf8(GetName()).c_str(),
            Loggable(url).c_str(), route.problem.c_str());
    refused.reason = "unusable proxy";
  } else {
    engine_->Navigate(WideToUtf8(url));
    return;
  }
  // Refused at once, as a failed document.
  engine_->Stop();  // whatever was loading reports nothing
  // Reported at once with status 0, so the handler gets OnNavigateError and then
  // OnDocumentComplete before Navigate returns.
  OnLoadFinished(url, refused);
}

void CWebBrowserExUI::OnLoadFinished(const std::u16string& url, const LoadResult& result) {
  if (!result.ok) {
    NUV_LOG(2, "[WARN] web view [%s] navigate error, url=[%s], status=[%d], reason=[%s].",
            WideToUtf8(GetName()).c_str(), Loggable(url).c_str(), result.status,
            result.reason.c_str());
    // On every failed load the error comes first, then the completion.
    if (handler_) handler_->OnNavigateError(*this, url);
  }
  if (handler_) handler_->OnDocumentComplete(*this, url);
}

bool CWebBrowserExUI::CallScript(const std::u16string& function,
                                 const std::vector<std::u16string>& args) {
  if (!engine_) return false;
  // Only the first argument is passed; with none, an empty text is passed.
  return engine_->CallFunction(WideToUtf8(function), args.empty() ? "" : WideToUtf8(args.front()));
}

std::u16string CWebBrowserExUI::BridgeCall(std::u16string_view request) {
  return bridge_.Call(request);
}
