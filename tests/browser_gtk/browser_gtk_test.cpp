// The web views on real WebKitGTK views under Xvfb, with pages the testbed serves. The bridge is
// one table: each row is a request that a served page passes to window.external.VTClientFunction;
// the page posts the reply back to the testbed, where it is compared byte for byte, and the
// desktop's page opener (xdg-open, found on PATH) is a stand-in that records what it was asked.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/simple_log.h"
#include "support/temp_dir.h"
#include "testbed/testbed.h"
#include "ui/browser/page_bridge.h"
#include "ui/browser/web_browser_ex.h"
#include "xml/utf.h"
#include "web_view_fixture.h"
#include "support/glib_pump.h"
#include "support/browser_event_recorder.h"

using namespace std::chrono_literals;

namespace {

const std::string kOk =
    R"({"status":200,"msg":"","sesssion_id":"1234567","action":"VT_APP_OPEN_BROWSER","result":"ok"})";
const std::string kOpenErr =
    R"({"status":500,"msg":"","sesssion_id":"1234567","action":"VT_APP_OPEN_BROWSER","result":"open url err"})";
const std::string kUnsupported =
    R"({"status":404,"msg":"","sesssion_id":"1234567","action":"VT_APP_OPEN_BROWSER","result":"unsupported method"})";

// The bridge page: each function runs one kind of call and posts what came back to /reply.
const char kBridgePage[] = R"HTML(<!doctype html><html><body>bridge<script>
function post(text) { fetch('/reply', {method: 'POST', body: text}); }
function call(f) {
  try { post('reply:' + f()); } catch (e) { post('error:' + e.message); }
}
function RunCase(r) { call(function () { return window.external.VTClientFunction(r); }); }
function RunTwo(r) { call(function () { return window.external.VTClientFunction('junk', r); }); }
function RunNone(r) { call(function () { return window.external.VTClientFunction(); }); }
function RunLabel(r) { call(function () { return window.external.VTClientLabel(r); }); }
function RunBroken(r) {
  call(function () { return window.external.VTClientFunction('\uD800\uDFFF\uDC00' + r); });
}
function RunBig(r) {
  call(function () { return window.external.VTClientFunction(r + 'a'.repeat(1 << 20) + '"}'); });
}
function RunLoop(r) {
  var start = Date.now(), same = 0;
  for (var i = 0; i < 500; ++i) if (window.external.VTClientFunction(r) !== null) ++same;
  post('loop:' + same);
}
</script></body></html>)HTML";

// The banner page: records the program's call back to the testbed.
const char kBannerPage[] = R"HTML(<!doctype html><html><body style="background:#4a7">banner
<script>function VTAppInvoke(a) { fetch('/invoked', {method: 'POST', body: a}); return 1; }
</script></body></html>)HTML";

// The licence page: says which section it was opened at.
const char kLicensePage[] = R"HTML(<!doctype html><html><body><h1 id="license">Licence</h1>
<p style="height:400px">...</p><h1 id="privacy">Privacy</h1><p style="height:400px">...</p>
<script>
function report() { fetch('/fragment', {method: 'POST', body: location.hash}); }
report();
window.addEventListener('hashchange', report);
</script></body></html>)HTML";

// The web processes below this process (through the sandbox's helpers).
int WebProcesses() {
  std::map<int, int> parentOf;
  std::vector<int> web;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    const int pid = std::stoi(name);
    if (stat[close + 2] == 'Z') continue;
    parentOf[pid] = std::atoi(stat.c_str() + close + 4);
    if (stat.substr(open + 1, close - open - 1) == "WebKitWebProces") web.push_back(pid);
  }
  int count = 0;
  for (int pid : web) {
    int up = pid;
    while (up > 1 && up != getpid() && parentOf.count(up)) up = parentOf[up];
    if (up == getpid()) ++count;
  }
  return count;
}

using Recorder = BrowserEventRecorder;

class BrowserGtkTest : public WebViewFixture {
 protected:
  void SetUp() override {
    WebViewFixture::SetUp();
    if (IsSkipped()) return;
    log_ = std::make_unique<simpleLog>(dir_.Path() + "nuv.log");
    log_->SetRotateOnStart(false);
    log_->Init();
    SetSimpleLog(log_.get());
    // The desktop's page opener: a stand-in on PATH that records its arguments.
    std::filesystem::create_directories(dir_.Path() + "bin");
    const std::string opener = dir_.Path() + "bin/xdg-open";
    WriteWholeFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                               OpenRecord() + "'; done\n");
    chmod(opener.c_str(), 0755);
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir_.Path() + "bin:" + oldPath_).c_str(), 1);
    unsetenv("SUDO_USER");

    auto page = [](const char* body) {
      return testbed::CannedAnswer{200, body, "text/html; charset=utf-8", {}};
    };
    server_.Canned().Set("GET", "/bridge.html", page(kBridgePage));
    server_.Canned().Set("GET", "/banner.html", page(kBannerPage));
    server_.Canned().Set("GET", "/plain.html", page("<!doctype html><p>no functions</p>"));
    server_.Canned().Set("GET", "/license.html", page(kLicensePage));
    server_.Canned().Set("GET", "/missing", {404, "<p>gone</p>", "text/html", {}});
    server_.Canned().Set("GET", "/broken", {500, "<p>oops</p>", "text/html", {}});
    server_.Canned().Set("GET", "/loop", {302, "", "text/html", {{"Location", "/loop"}}});
    server_.Canned().Set("GET", "/to-file",
                         {302, "", "text/html", {{"Location", "file:///etc/passwd"}}});
    server_.Canned().Set("GET", "/slow", {200, "<p>late</p>", "text/html", {}, 30000});
    for (const char* path : {"/reply", "/invoked", "/fragment"})
      server_.Canned().Set("POST", path, {200, "", "text/plain", {}});
    ASSERT_TRUE(server_.Start());
  }

  void TearDown() override {
    WebViewFixture::TearDown();
    server_.Stop();
    if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
    SetSimpleLog(nullptr);
  }

  std::vector<testbed::RecordedRequest> Posts(const std::string& path) const {
    std::vector<testbed::RecordedRequest> out;
    for (const testbed::RecordedRequest& r : server_.Requests())
      if (r.method == "POST" && r.path == path && r.finished) out.push_back(r);
    return out;
  }
  // Waits for the count-th POST to path and answers its body.
  std::string WaitForPost(const std::string& path, size_t count) const {
    PumpGlib([&] { return Posts(path).size() >= count; }, 20s);
    const auto posts = Posts(path);
    return posts.size() >= count ? posts[count - 1].body : "<no post>";
  }

  // An address where nobody listens: a port the testbed had and gave back.
  static std::string ClosedPortUrl() {
    testbed::Server gone;
    if (!gone.Start()) return "http://127.0.0.1:1/";
    const std::string url = gone.Url("/unreachable");
    gone.Stop();
    return url;
  }

  std::string OpenRecord() const { return dir_.Path() + "opened.txt"; }
  std::string Log() const { return ReadWholeFile(log_->CurrentFile()); }

  TempDir dir_;
  std::unique_ptr<simpleLog> log_;
  std::string oldPath_;
  testbed::Server server_;
};

TEST_F(BrowserGtkTest, TheBridgeTable) {
  Recorder r;
  CWebBrowserExUI& view = MakeView(&r);
  ASSERT_TRUE(PumpGlib([&] { return !r.events.empty(); }, 20s));  // about:blank
  ASSERT_TRUE(Load(view, r, server_.Url("/bridge.html")));
  ASSERT_EQ(r.events, std::vector<std::string>{"complete " + server_.Url("/bridge.html")});
  EXPECT_STREQ(view.EngineKind(), "webkit");

  const std::string head = R"({"action":"VT_APP_OPEN_BROWSER","mode":"h5_to_app",)";
  struct Row {
    const char* what;
    const char16_t* function;
    std::string request;
    std::string reply;   // what the page got back
    std::string opened;  // what the page opener was asked to open, "" for nothing
  };
  const std::vector<Row> rows = {
      {"an address without a query", u"RunCase", head + R"("url":"https://veltrin.example/p"})",
       "reply:" + kOk, "https://veltrin.example/p?_t="},
      {"an address with a query", u"RunCase", head + R"("url":"http://veltrin.example/p?a=1"})",
       "reply:" + kOk, "http://veltrin.example/p?a=1&_t="},
      {"several arguments: the last one", u"RunTwo", head + R"("url":"http://v.example/two"})",
       "reply:" + kOk, "http://v.example/two?_t="},
      {"a space after a colon", u"RunCase",
       R"({"action": "VT_APP_OPEN_BROWSER","mode":"h5_to_app","url":"http://v.example/"})",
       "reply:" + kUnsupported, ""},
      {"without the mode", u"RunCase",
       R"({"action":"VT_APP_OPEN_BROWSER","url":"http://v.example/"})", "reply:" + kUnsupported,
       ""},
      {"a file", u"RunCase", head + R"("url":"file:///etc/shadow"})", "reply:" + kOpenErr, ""},
      {"a custom scheme", u"RunCase", head + R"("url":"vtapp://install"})", "reply:" + kOpenErr,
       ""},
      {"a command-like text", u"RunCase", head + R"("url":"sh -c id"})", "reply:" + kOpenErr, ""},
      {"no url", u"RunCase", head + R"("x":1})", "reply:" + kOpenErr, ""},
      {"not UTF-16 (lone surrogates)", u"RunBroken", head + R"("url":"ftp://v.example/"})",
       "reply:" + kOpenErr, ""},
      {"a megabyte", u"RunBig", head + R"("url":"http://v.example/)", "reply:" + kOpenErr, ""},
      {"no argument", u"RunNone", "", "error:Member not found.", ""},
      {"VTClientLabel", u"RunLabel", "x", "error:Member not found.", ""},
  };
  size_t posts = 0;
  std::vector<std::string> expectedOpens;
  const long long before = static_cast<long long>(std::time(nullptr));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(view.CallScript(row.function, {Utf8ToWide(row.request)}));
    EXPECT_EQ(WaitForPost("/reply", ++posts), row.reply);
    if (!row.opened.empty()) expectedOpens.push_back(row.opened);
  }
  const long long after = static_cast<long long>(std::time(nullptr));
  // The opener ran detached: wait for its records, then compare, with the timestamp in range.
  std::vector<std::string> opened;
  PumpGlib(
      [&] {
        opened.clear();
        const std::string text = ReadWholeFile(OpenRecord());
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
          opened.push_back(text.substr(at, nl - at));
        return opened.size() >= expectedOpens.size();
      },
      10s);
  ASSERT_EQ(opened.size(), expectedOpens.size());
  for (size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(opened[i]);
    ASSERT_EQ(opened[i].rfind(expectedOpens[i], 0), 0u);
    const long long t = std::stoll(opened[i].substr(expectedOpens[i].size()));
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("[WARN] VTClientFunction, refused url=[file:///etc/shadow]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] VTClientFunction, unsupported request"), std::string::npos);
}

TEST_F(BrowserGtkTest, APageCallingTheBridgeInALoopKeepsTheWindowThreadGoing) {
  Recorder r;
  CWebBrowserExUI& view = MakeView(&r);
  ASSERT_TRUE(Load(view, r, server_.Url("/bridge.html")));
  // Ticks of the window thread's loop while the page calls 500 times.
  int ticks = 0;
  const guint tick = g_timeout_add(
      20,
      +[](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(view.CallScript(u"RunLoop", {u"{\"action\":\"nothing\"}"}));
  EXPECT_EQ(WaitForPost("/reply", 1), "loop:500");
  g_source_remove(tick);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, Patience(20s));
  // The loop ran its own timers meanwhile (a frozen window thread would not).
  if (took > 500ms) {
    EXPECT_GT(ticks, 0);
  }
  // The log got a bounded number of lines.
  const std::string log = Log();
  size_t lines = 0;
  for (size_t at = log.find("unsupported request"); at != std::string::npos;
       at = log.find("unsupported request", at + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(page_bridge::kLogLinesPerMinute));
}

TEST_F(BrowserGtkTest, EachDocumentEndsAsItsStatusSays) {
  CWebBrowserExUI::SetLoadTimeLimit(Patience(1500ms));
  Recorder r;
  CWebBrowserExUI& view = MakeView(&r);
  ASSERT_TRUE(PumpGlib([&] { return !r.events.empty(); }, 20s));
  struct Row {
    std::string url;
    bool ok;
  };
  const std::vector<Row> rows = {
      {server_.Url("/banner.html"), true},
      {server_.Url("/missing"), false},
      {server_.Url("/broken"), false},
      {"http://127.0.0.1:9/blocked-port", false},
      {ClosedPortUrl(), false},
      {server_.Url("/loop"), false},
      {server_.Url("/to-file"), false},
      {server_.Url("/slow"), false},
      {"file:///etc/passwd", false},
      {server_.Url("/plain.html"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    ASSERT_TRUE(Load(view, r, row.url)) << ::testing::PrintToString(r.events);
    if (row.ok) {
      EXPECT_EQ(r.events, std::vector<std::string>{"complete " + row.url});
    } else {
      EXPECT_EQ(r.events, (std::vector<std::string>{"error " + row.url, "complete " + row.url}));
    }
  }
  CWebBrowserExUI::SetLoadTimeLimit(30s);
  const std::string log = Log();
  EXPECT_NE(log.find("status=[404]"), std::string::npos) << log;
  EXPECT_NE(log.find("reason=[timed out]"), std::string::npos) << log;
}

TEST_F(BrowserGtkTest, ThePageFunctionGetsTheShowContentText) {
  Recorder r;
  CWebBrowserExUI& view = MakeView(&r);
  ASSERT_TRUE(Load(view, r, server_.Url("/banner.html")));
  ASSERT_TRUE(view.CallScript(u"VTAppInvoke", {page_bridge::kShowContentArgument}));
  EXPECT_EQ(WaitForPost("/invoked", 1), WideToUtf8(page_bridge::kShowContentArgument));
  // A page without the function: the error's description in the log, nothing else.
  ASSERT_TRUE(Load(view, r, server_.Url("/plain.html")));
  ASSERT_TRUE(view.CallScript(u"VTAppInvoke", {page_bridge::kShowContentArgument}));
  EXPECT_TRUE(
      PumpGlib([&] { return Log().find("[INFO] bstrDescription = ") != std::string::npos; }, 10s))
      << Log();
}

TEST_F(BrowserGtkTest, BothViewsShareOneWebProcess) {
  Recorder banner, licence;
  CWebBrowserExUI& first = MakeView(&banner);
  CWebBrowserExUI second;
  second.SetEventHandler(&licence);
  second.Navigate(u"about:blank");
  ASSERT_TRUE(Load(first, banner, server_.Url("/banner.html")));
  ASSERT_TRUE(Load(second, licence, server_.Url("/license.html#license")));
  EXPECT_EQ(WebProcesses(), 1);
}

TEST_F(BrowserGtkTest, TheLicenceViewOpensAtItsSections) {
  CWebBrowserEventHandlerEx handler;
  CWebBrowserExUI& view = MakeView(&handler);
  // As ShowExtendAera does: the licence page with the section's fragment as the home page.
  size_t posts = 0;
  for (const char* fragment : {"#license", "#privacy", "#license"}) {
    SCOPED_TRACE(fragment);
    view.SetHomePage(Utf8ToWide(server_.Url("/license.html") + fragment));
    view.NavigateHomePage();
    EXPECT_EQ(WaitForPost("/fragment", ++posts), fragment);
  }
}

}  // namespace
