#include "web_view_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include "support/glib_pump.h"
#include "ui/browser/web_engine.h"
#include "ui/browser/webkit/webkit_engine.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

XvfbDisplay* WebViewFixture::display_ = nullptr;
bool WebViewFixture::gtkReady_ = false;

void WebViewFixture::SetUpTestSuite() {
  display_ = new XvfbDisplay(1024, 768);
  if (display_->Name().empty()) return;
  setenv("DISPLAY", display_->Name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  gtkReady_ = gtk_init_check(nullptr, nullptr);
  if (gtkReady_) InstallWebKitEngine();
}

void WebViewFixture::TearDownTestSuite() {
  SetWebEngineFactory({});
  delete display_;
  display_ = nullptr;
}

void WebViewFixture::SetUp() {
  if (!gtkReady_) GTEST_SKIP() << "no X server: " << display_->Error();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 600, 338);
  gtk_widget_show(window_);
}

void WebViewFixture::TearDown() {
  view_.reset();
  if (window_) gtk_widget_destroy(window_);
  window_ = nullptr;
}

CWebBrowserExUI& WebViewFixture::MakeView(CWebBrowserEventHandler* handler) {
  view_ = std::make_unique<CWebBrowserExUI>();
  view_->SetEventHandler(handler);
  view_->Navigate(u"about:blank");
  auto* widget = static_cast<GtkWidget*>(view_->GetNativeChild());
  EXPECT_NE(widget, nullptr);
  if (widget) {
    gtk_container_add(GTK_CONTAINER(window_), widget);
    gtk_widget_show(widget);
  }
  return *view_;
}

bool WebViewFixture::Load(CWebBrowserExUI& view, BrowserEventRecorder& r, const std::string& url) {
  r.events.clear();
  view.Navigate(Utf8ToWide(url));
  const std::string complete = "complete " + url;
  const bool done = PumpGlib(
      [&] { return std::find(r.events.begin(), r.events.end(), complete) != r.events.end(); },
      20s);
  while (!r.events.empty() && r.events.front() != complete && r.events.front() != "error " + url)
    r.events.erase(r.events.begin());
  return done;
}
