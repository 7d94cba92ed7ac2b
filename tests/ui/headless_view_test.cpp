// The web view control with the headless loader (the off-screen host's engine) against pages the
// testbed serves: a document counts by its HTTP status, failures reach the handler as a navigation
// error before the completion, addresses other than http(s) are refused, and nothing waits on the
// network on the window thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "log/simple_log.h"
#include "support/browser_event_recorder.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "testbed/testbed.h"
#include "toolkit/window/message_loop.h"
#include "ui/browser/web_browser_ex.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

using Recorder = BrowserEventRecorder;

// Each test gets its own log file in a temporary directory, installed as the process-wide log, an
// empty engine factory, the message loop bound to the test thread, and a testbed server with
// canned answers. The server starts last, so every route is in place before any request can reach
// it.
class HeadlessViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<simpleLog>(dir_.Path() + "nuv.log");
    log_->SetRotateOnStart(false);
    log_->Init();
    // The log is installed globally. TearDown sets it back to nullptr while log_ still exists, so
    // nothing writes to it after the fixture is destroyed.
    SetSimpleLog(log_.get());
    // With an empty factory, each view below reports the engine kind "headless".
    SetWebEngineFactory({});
    // The test thread is the window thread: RunUntilEvents drives this loop, and event delivery
    // happens only while it runs.
    SkinUI::MessageLoop::Current().BindToCurrentThread();
    testbed::CannedAnswer page{200, "<html><body>banner</body></html>", "text/html", {}};
    server_.Canned().Set("GET", "/ok", page);
    server_.Canned().Set("GET", "/missing", {404, "no", "text/html", {}});
    server_.Canned().Set("GET", "/broken", {500, "no", "text/html", {}});
    // This route redirects to itself, so it never settles on a document and must end as a failure.
    // "/moved" settles after one hop to "/ok".
    server_.Canned().Set("GET", "/loop", {302, "", "text/html", {{"Location", "/loop"}}});
    server_.Canned().Set("GET", "/moved", {302, "", "text/html", {{"Location", "/ok"}}});
    server_.Canned().Set("GET", "/to-file",
                         {302, "", "text/html", {{"Location", "file:///etc/passwd"}}});
    // Answers long after any bound below, even a sanitizer build's.
    server_.Canned().Set("GET", "/slow", {200, "late", "text/html", {}, 120000});
    // A fatal failure here stops the test. TearDown still runs and stops the server.
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    server_.Stop();
    SetSimpleLog(nullptr);
  }

  // Runs the window thread's loop until the handler heard `count` events or the limit passed.
  bool RunUntilEvents(const Recorder& r, size_t count, std::chrono::milliseconds limit) {
    SkinUI::MessageLoop& loop = SkinUI::MessageLoop::Current();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto tick = loop.AddTimer(20ms, [] {});
    loop.RunUntil(
        [&] { return r.events.size() >= count || std::chrono::steady_clock::now() > deadline; });
    // The timer is removed so it does not keep waking later runs of the same loop.
    loop.RemoveTimer(tick);
    return r.events.size() >= count;
  }

  std::string Log() const { return ReadWholeFile(log_->CurrentFile()); }

  TempDir dir_;
  std::unique_ptr<simpleLog> log_;
  testbed::Server server_;
};

TEST_F(HeadlessViewTest, EachAddressEndsAsTheStatusSays) {
  struct Row {
    std::string url;
    bool ok;
  };
  const std::vector<Row> rows = {
      {server_.Url("/ok"), true},
      {server_.Url("/moved"), true},
      {server_.Url("/missing"), false},
      {server_.Url("/broken"), false},
      {server_.Url("/loop"), false},
      {server_.Url("/to-file"), false},  // a redirect never leaves http(s)
      {"http://127.0.0.1:9/unreachable", false},
      {"about:blank", true},
  };
  // Each row gets a new view and recorder, so one row's events never show up in another row's
  // expectations.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    CWebBrowserExUI view;
    Recorder r;
    view.SetEventHandler(&r);
    view.Navigate(Utf8ToWide(row.url));
    EXPECT_TRUE(r.events.empty());  // never inside Navigate: the window thread does not wait
    // A failure must produce two events (error, then complete) and a success exactly one. Patience
    // scales the bound for slower builds.
    ASSERT_TRUE(RunUntilEvents(r, row.ok ? 1 : 2, Patience(10s)));
    EXPECT_STREQ(view.EngineKind(), "headless");
    if (row.ok) {
      EXPECT_EQ(r.events, std::vector<std::string>{"complete " + row.url});
    } else {
      EXPECT_EQ(r.events, (std::vector<std::string>{"error " + row.url, "complete " + row.url}));
    }
  }
  const std::string log = Log();
  EXPECT_NE(log.find("navigate error, url=[" + server_.Url("/missing") + "], status=[404]"),
            std::string::npos)
      << log;
}

// These addresses are refused inside Navigate itself. Both events are checked without running the
// loop, unlike the http rows. The empty text and a bare query count as refused too.
TEST_F(HeadlessViewTest, OtherSchemesAreRefusedWithoutAFetch) {
  for (const std::string url : {"file:///etc/passwd", "?_t=1700000000", "vtapp://run", "",
                                "javascript:alert(1)", "ftp://127.0.0.1/x"}) {
    SCOPED_TRACE(url);
    CWebBrowserExUI view;
    Recorder r;
    view.SetEventHandler(&r);
    view.Navigate(Utf8ToWide(url));
    EXPECT_EQ(r.events, (std::vector<std::string>{"error " + url, "complete " + url}));
  }
  EXPECT_NE(Log().find("refused url=[file:///etc/passwd]: only http and https are loaded."),
            std::string::npos);
  // No request at the server shows the refusal happened before any fetch was started.
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(HeadlessViewTest, APageThatNeverEndsFailsAtTheLimit) {
  // The limit is class-wide and far below the 120000 ms the "/slow" route waits. Finishing under 5
  // s shows the limit ended the load, not the server. The last line puts back 30 s for the tests
  // that follow.
  CWebBrowserExUI::SetLoadTimeLimit(500ms);
  CWebBrowserExUI view;
  Recorder r;
  view.SetEventHandler(&r);
  const std::string url = server_.Url("/slow");
  const auto start = std::chrono::steady_clock::now();
  view.Navigate(Utf8ToWide(url));
  ASSERT_TRUE(RunUntilEvents(r, 2, Patience(10s)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, Patience(5s));
  EXPECT_EQ(r.events, (std::vector<std::string>{"error " + url, "complete " + url}));
  EXPECT_NE(Log().find("reason=[timed out]"), std::string::npos);
  CWebBrowserExUI::SetLoadTimeLimit(30s);
}

TEST_F(HeadlessViewTest, ALaterNavigationReplacesTheLoadBeforeIt) {
  CWebBrowserExUI view;
  Recorder r;
  view.SetEventHandler(&r);
  view.Navigate(Utf8ToWide(server_.Url("/slow")));
  view.Navigate(Utf8ToWide(server_.Url("/ok")));
  ASSERT_TRUE(RunUntilEvents(r, 1, Patience(10s)));
  // A further 500 ms brings no second event: the replaced "/slow" load reports neither an error
  // nor a completion.
  EXPECT_FALSE(RunUntilEvents(r, 2, 500ms));
  EXPECT_EQ(r.events, std::vector<std::string>{"complete " + server_.Url("/ok")});
}

TEST_F(HeadlessViewTest, AViewGoingAwayMidLoadEndsItsFetchAndHearsNothing) {
  Recorder r;
  const auto start = std::chrono::steady_clock::now();
  {
    CWebBrowserExUI view;
    view.SetEventHandler(&r);
    view.Navigate(Utf8ToWide(server_.Url("/slow")));
    // The view is only destroyed after the server has the request, so it goes away during the
    // fetch rather than before it. Leaving the scope must not wait for the slow answer.
    ASSERT_TRUE(server_.WaitForRequests(1, "GET", "/slow", Patience(5000ms)));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, Patience(5s));
  EXPECT_FALSE(RunUntilEvents(r, 1, 300ms));
}

TEST_F(HeadlessViewTest, TheHostSettingsOfBothHandlers) {
  DocHostInfo license;
  // The expected flags include this bit, which shows GetHostInfo adds its bits to the field rather
  // than replacing it.
  license.flags = 0x1;  // added to what the field holds
  CWebBrowserEventHandlerEx ex;
  ex.GetHostInfo(license);
  EXPECT_EQ(license.size, 20u);
  EXPECT_EQ(license.flags, 0x0028000Du);
  EXPECT_FALSE(ex.ShowContextMenu());  // the browser's own menu
  CWebBrowserEventHandler base;
  EXPECT_TRUE(base.ShowContextMenu());  // handled: no menu
}

}  // namespace
