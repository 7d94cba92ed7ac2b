#include "ui/browser/web_browser_ex.h"

#include "log/simple_log.h"
#include "toolkit/skin/attribute_values.h"
#include "xml/utf.h"

void* CWebBrowserExUI::GetInterface(std::u16string_view name) {
  if (SkinUI::EqualsNoCase(name, u"WebBrowserEx")) return this;
  return WebViewSlot::GetInterface(name);
}

void CWebBrowserExUI::Navigate(const std::u16string& url) {
  WebViewSlot::Navigate(url);
  if (url.empty() || url == u"about:blank") return;
  NUV_LOG(3, "[INFO] web view [%s] has no page engine, url=[%s] not loaded.",
          WideToUtf8(GetName()).c_str(), WideToUtf8(url).c_str());
  if (handler_) handler_->OnNavigateError(*this, url);
}

bool CWebBrowserExUI::CallScript(const std::u16string&, const std::vector<std::u16string>&) {
  return false;
}
