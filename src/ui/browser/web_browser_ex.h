// CWebBrowserExUI: the window's web view control (skin kind "WebBrowserEx"): the toolkit's web-view
// slot with an engine behind it (WebKitGTK in the GTK host, the headless loader elsewhere) and the
// page bridge that pages reach as window.external. Browser events go to an attached handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls/web_view_slot.h"
#include "ui/browser/page_bridge.h"
#include "ui/browser/web_engine.h"

class CWebBrowserExUI;

// Browser events and document-host queries; every operation does nothing by default.
class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  // The top-level document of the view failed: no response, a non-2xx status, a refused address.
  virtual void OnNavigateError(CWebBrowserExUI& /*browser*/, const std::u16string& /*url*/) {}
  // The top-level document finished loading (after OnNavigateError when it failed).
  virtual void OnDocumentComplete(CWebBrowserExUI& /*browser*/, const std::u16string& /*url*/) {}
  virtual void GetHostInfo(DocHostInfo& /*info*/) {}
  // True: handled, no menu is shown; false: the engine's own menu.
  virtual bool ShowContextMenu() { return true; }
};

// The licence view's handler: the default context menu and its own host settings.
class CWebBrowserEventHandlerEx : public CWebBrowserEventHandler {
 public:
  bool ShowContextMenu() override { return false; }
  void GetHostInfo(DocHostInfo& info) override;
};

class CWebBrowserExUI : public SkinUI::WebViewSlot, private WebEngineSink {
 public:
  CWebBrowserExUI();
  ~CWebBrowserExUI() override;

  std::u16string_view GetClass() const override { return u"WebBrowserExUI"; }
  void* GetInterface(std::u16string_view name) override;

  // Attach before the first navigation: the view is made then, with the handler's settings.
  void SetEventHandler(CWebBrowserEventHandler* handler) { handler_ = handler; }
  // "about:blank" and http(s) addresses load; anything else is refused (a log line and a
  // navigation error), so a view never shows a local file or a custom scheme.
  void Navigate(const std::u16string& url) override;
  // Calls a function of the loaded document with its first argument as a text.
  bool CallScript(const std::u16string& function, const std::vector<std::u16string>& args) override;

  // window.external.VTClientFunction(request), as the view hands it in.
  std::u16string BridgeCall(std::u16string_view request);

  // The engine kind once the view exists ("webkit", "headless"), else "".
  const char* EngineKind() const { return engine_ ? engine_->Kind() : ""; }
  // For tests: the time a load may take before it counts as failed (views made afterwards).
  static void SetLoadTimeLimit(std::chrono::milliseconds limit);

 private:
  void EnsureEngine();
  void OnLoadFinished(const std::u16string& url, const LoadResult& result) override;
  std::u16string OnBridgeRequest(std::u16string_view request) override {
    return BridgeCall(request);
  }

  CWebBrowserEventHandler* handler_ = nullptr;
  std::unique_ptr<WebEngine> engine_;
  page_bridge::PageBridge bridge_;
};
