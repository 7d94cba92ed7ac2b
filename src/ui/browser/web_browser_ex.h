// CWebBrowserExUI: the window's web view control (skin kind "WebBrowserEx"). Until a rendering
// engine sits behind it, it is the toolkit's empty web-view slot that records the address it
// was asked for and reports every real page as not loaded, so the window keeps its static
// pictures in place (the banner stays hidden, as it does when a page fails to load).
#pragma once

#include <string>

#include "toolkit/controls/web_view_slot.h"

class CWebBrowserExUI;

// Browser events the window listens to; every operation does nothing by default.
class WebBrowserEvents {
 public:
  virtual ~WebBrowserEvents() = default;
  virtual void OnNavigateError(CWebBrowserExUI& /*browser*/, const std::u16string& /*url*/) {}
  virtual void OnDocumentComplete(CWebBrowserExUI& /*browser*/, const std::u16string& /*url*/) {}
};

class CWebBrowserExUI : public SkinUI::WebViewSlot {
 public:
  std::u16string_view GetClass() const override { return u"WebBrowserExUI"; }
  void* GetInterface(std::u16string_view name) override;

  void SetEventHandler(WebBrowserEvents* handler) { handler_ = handler; }
  // "about:blank" loads at once; any other address is reported as a failed navigation, at
  // once (handlers only note it).
  void Navigate(const std::u16string& url) override;
  bool CallScript(const std::u16string& function,
                  const std::vector<std::u16string>& args) override;

 private:
  WebBrowserEvents* handler_ = nullptr;
};
