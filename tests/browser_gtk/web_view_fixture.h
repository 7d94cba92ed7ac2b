// Real WebKit views under a private Xvfb display: the display and GTK once per executable (the
// web context lives as long as the process), a window per test that holds the view, and loads
// awaited by what the view reports. A test is skipped when the X server cannot start.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "support/browser_event_recorder.h"
#include "ui/browser/web_browser_ex.h"
#include "xvfb_display.h"

class WebViewFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Derived fixtures call these first, and stop when IsSkipped().
  void SetUp() override;
  void TearDown() override;

  // A view in the window, like the host places it, first showing about:blank.
  CWebBrowserExUI& MakeView(CWebBrowserEventHandler* handler);
  // Navigates and waits for that address's completion; r.events keeps what was said about it
  // (an earlier blank page may still complete after the call).
  static bool Load(CWebBrowserExUI& view, BrowserEventRecorder& r, const std::string& url);

  static XvfbDisplay* display_;
  static bool gtkReady_;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<CWebBrowserExUI> view_;
};
