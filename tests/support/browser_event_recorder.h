// Records what a web view reports, as "error <url>" and "complete <url>" lines in order.
#pragma once

#include <string>
#include <vector>

#include "ui/browser/web_browser_ex.h"
#include "xml/utf.h"

struct BrowserEventRecorder : CWebBrowserEventHandler {
  std::vector<std::string> events;
  void OnNavigateError(CWebBrowserExUI&, const std::u16string& url) override {
    events.push_back("error " + WideToUtf8(url));
  }
  void OnDocumentComplete(CWebBrowserExUI&, const std::u16string& url) override {
    events.push_back("complete " + WideToUtf8(url));
  }
};
