// The page bridge without a browser: the name table, the request matched by its fixed sequences,
// the timestamp rule, the replies byte for byte, what is refused, and the limits for a page that
// calls in a loop.
#include "ui/browser/page_bridge.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "log/simple_log.h"
#include "support/temp_dir.h"
#include "xml/utf.h"

namespace {

using page_bridge::PageBridge;
using Clock = std::chrono::system_clock;

// 2026-12-13 00:00:00 UTC.
constexpr int64_t kNow = 1797120000;
// The fixture's clock starts here. Tests move time by changing now_, which the bridge reads
// through its clock callback.
const Clock::time_point kNowPoint{std::chrono::seconds(kNow)};

// Expected replies, compared byte for byte with the bridge's texts, so the key spelling here must
// match the code exactly.
const std::string kOk =
    R"({"status":200,"msg":"","sesssion_id":"1234567","action":"VT_APP_OPEN_BROWSER","result":"ok"})";
const std::string kOpenErr =
    R"({"status":500,"msg":"","sesssion_id":"1234567","action":"VT_APP_OPEN_BROWSER","result":"open url err"})";
const std::string kUnsupported =
    R"({"status":404,"msg":"","sesssion_id":"1234567","action":"VT_APP_OPEN_BROWSER","result":"unsupported method"})";

class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<simpleLog>(dir_.Path() + "nuv.log");
    log_->SetRotateOnStart(false);
    log_->Init();
    SetSimpleLog(log_.get());
  }
  void TearDown() override { SetSimpleLog(nullptr); }

  // The open callback records each address it is given and returns shellResult. With the default
  // 42 the open counts as done; 31 makes it fail, as AFailedLaunchGetsTheOpenError shows.
  PageBridge Bridge(int shellResult = 42) {
    return PageBridge(
        [this, shellResult](const std::u16string& url) {
          opened_.push_back(WideToUtf8(url));
          return shellResult;
        },
        [this] { return now_; });
  }
  std::string Log() const { return ReadWholeFile(log_->CurrentFile()); }

  TempDir dir_;
  std::unique_ptr<simpleLog> log_;
  std::vector<std::string> opened_;
  Clock::time_point now_ = kNowPoint;
};

TEST_F(PageBridgeTest, TheNameTable) {
  EXPECT_EQ(page_bridge::IdOfName(u"VTClientFunction"), 500);
  EXPECT_EQ(page_bridge::IdOfName(u"VTClientLabel"), 501);
  EXPECT_EQ(page_bridge::IdOfName(u"vtclientfunction"), page_bridge::kIdUnknown);  // exact case
  EXPECT_EQ(page_bridge::IdOfName(u""), page_bridge::kIdUnknown);
}

TEST_F(PageBridgeTest, TheFixedTextsAreTheParts) {
  EXPECT_EQ(WideToUtf8(page_bridge::kReplyOpened), kOk);
  EXPECT_EQ(WideToUtf8(page_bridge::kReplyOpenFailed), kOpenErr);
  EXPECT_EQ(WideToUtf8(page_bridge::kReplyUnsupported), kUnsupported);
  EXPECT_EQ(
      WideToUtf8(page_bridge::kShowContentArgument),
      R"({"action":"VT_APP_SHOW_CONTENT","mode":"app_no_resp","session_id":"1234567","version":"1.0","params":{}})");
}

struct Row {
  const char* what;
  std::string request;
  std::string reply;
  std::string opened;  // "" when nothing may be opened
};

TEST_F(PageBridgeTest, RequestsAndRepliesByteForByte) {
  // The seconds value of kNow, which every opened address gets as its "_t" parameter.
  const std::string t = std::to_string(kNow);
  const std::string head = R"({"action":"VT_APP_OPEN_BROWSER","mode":"h5_to_app",)";
  const std::vector<Row> rows = {
      {"an address without a query gets ?", head + R"("url":"https://veltrin.example/a"})", kOk,
       "https://veltrin.example/a?_t=" + t},
      {"an address with a query gets &", head + R"("url":"http://veltrin.example/a?x=1"})", kOk,
       "http://veltrin.example/a?x=1&_t=" + t},
      {"members in another order, other members around",
       R"({"params":{"k":1},"url":"HTTPS://v.example/","mode":"h5_to_app","x":"y","action":"VT_APP_OPEN_BROWSER"})",
       kOk, "HTTPS://v.example/?_t=" + t},
      {"the first url wins", head + R"("url":"http://a.example/1","url":"http://b.example/2"})",
       kOk, "http://a.example/1?_t=" + t},
      {"escapes are not interpreted: the address ends at the first quotation mark",
       head + R"("url":"http://a.example/q\"x"})", kOk, "http://a.example/q\\?_t=" + t},
      {"a space after a colon is another text",
       R"({"action": "VT_APP_OPEN_BROWSER","mode":"h5_to_app","url":"http://a.example/"})",
       kUnsupported, ""},
      {"no mode", R"({"action":"VT_APP_OPEN_BROWSER","url":"http://a.example/"})", kUnsupported,
       ""},
      {"another action",
       R"({"action":"VT_APP_CLOSE","mode":"h5_to_app","url":"http://a.example/"})", kUnsupported,
       ""},
      {"not JSON at all", "open http://a.example/", kUnsupported, ""},
      {"empty", "", kUnsupported, ""},
      {"no url key: nothing to open (the Windows program opened \"?_t=...\")", head + "\"x\":1}",
       kOpenErr, ""},
      {"an unterminated url", head + R"("url":"http://a.example/)", kOpenErr, ""},
      {"a file", head + R"("url":"file:///etc/shadow"})", kOpenErr, ""},
      {"a custom scheme", head + R"("url":"vtapp://run?cmd=x"})", kOpenErr, ""},
      {"a command-like text", head + R"("url":"xterm -e sh"})", kOpenErr, ""},
      {"a switch", head + R"("url":"--help"})", kOpenErr, ""},
      {"a script address", head + R"x("url":"javascript:alert(1)"})x", kOpenErr, ""},
      {"a relative address", head + R"("url":"/etc/passwd"})", kOpenErr, ""},
      {"no host", head + R"("url":"http:///etc/passwd"})", kOpenErr, ""},
      {"a space inside", head + R"("url":"http://a.example/ x"})", kOpenErr, ""},
      {"a control character", head + "\"url\":\"http://a.example/\n--x\"}", kOpenErr, ""},
      {"a leading space", head + R"("url":" http://a.example/"})", kOpenErr, ""},
      {"an address too long", head + "\"url\":\"http://a.example/" + std::string(9000, 'a') + "\"}",
       kOpenErr, ""},
  };
  // Each row gets a new bridge and a cleared list, so 23 rows never run into the per-window open
  // limit.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    opened_.clear();
    PageBridge bridge = Bridge();
    EXPECT_EQ(WideToUtf8(bridge.Call(Utf8ToWide(row.request))), row.reply);
    if (row.opened.empty()) {
      EXPECT_TRUE(opened_.empty());
    } else {
      ASSERT_EQ(opened_.size(), 1u);
      EXPECT_EQ(opened_[0], row.opened);
    }
  }
  // Refusals are logged, with the page's text cut short and made printable.
  const std::string log = Log();
  EXPECT_NE(log.find("[WARN] VTClientFunction, refused url=[file:///etc/shadow], length=[18]."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] VTClientFunction, unsupported request, length=[22], text=[open "
                     "http://a.example/]."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[INFO] VTClientFunction, open url=[https://veltrin.example/a?_t=" + t +
                     "], ret=[42]."),
            std::string::npos);
}

TEST_F(PageBridgeTest, AFailedLaunchGetsTheOpenError) {
  // The launch is still attempted once; only its failing result turns the reply into the open
  // error.
  PageBridge bridge = Bridge(31);  // no handler for the address
  EXPECT_EQ(WideToUtf8(bridge.Call(u"{\"action\":\"VT_APP_OPEN_BROWSER\",\"mode\":\"h5_to_app\","
                                   u"\"url\":\"http://a.example/\"}")),
            kOpenErr);
  EXPECT_EQ(opened_.size(), 1u);
}

// "?" is added only when the address has no "?" anywhere. "#c?d" already holds one, so it gets "&"
// even though that "?" comes after the fragment.
TEST_F(PageBridgeTest, TheTimestampRule) {
  EXPECT_EQ(WideToUtf8(page_bridge::WithTimestamp(u"http://a/b", 7)), "http://a/b?_t=7");
  EXPECT_EQ(WideToUtf8(page_bridge::WithTimestamp(u"http://a/b?", 7)), "http://a/b?&_t=7");
  EXPECT_EQ(WideToUtf8(page_bridge::WithTimestamp(u"http://a/b#c?d", 7)), "http://a/b#c?d&_t=7");
}

TEST_F(PageBridgeTest, APageCallingInALoopOpensAFewPagesAndNoMore) {
  PageBridge bridge = Bridge();
  const std::u16string request =
      u"{\"action\":\"VT_APP_OPEN_BROWSER\",\"mode\":\"h5_to_app\",\"url\":\"http://a.example/\"}";
  int ok = 0;
  // A comparison yields 0 or 1, so ok counts the calls answered with kReplyOpened out of 1000.
  for (int i = 0; i < 1000; ++i) ok += bridge.Call(request) == page_bridge::kReplyOpened;
  EXPECT_EQ(ok, page_bridge::kOpensPerWindow);
  EXPECT_EQ(opened_.size(), static_cast<size_t>(page_bridge::kOpensPerWindow));
  // Later the page may open again.
  now_ += page_bridge::kOpenWindow;
  EXPECT_EQ(bridge.Call(request), page_bridge::kReplyOpened);
  // The log got a bounded number of lines, and says how many it left out.
  const std::string log = Log();
  size_t warnings = 0;
  for (size_t at = log.find("too many opens"); at != std::string::npos;
       at = log.find("too many opens", at + 1))
    ++warnings;
  // Of the 1000 - kOpensPerWindow refused calls, only kLogLinesPerMinute wrote a line. The rest
  // are counted.
  EXPECT_EQ(warnings, static_cast<size_t>(page_bridge::kLogLinesPerMinute));
  now_ += std::chrono::minutes(1);
  // A minute later, any call, even an unsupported one, writes the summary of how many warnings
  // were left out.
  for (int i = 0; i < 10; ++i) bridge.Call(u"nothing");
  EXPECT_NE(Log().find("[WARN] VTClientFunction, " +
                       std::to_string(1000 - page_bridge::kOpensPerWindow -
                                      page_bridge::kLogLinesPerMinute) +
                       " more warnings not written."),
            std::string::npos);
}

TEST_F(PageBridgeTest, AMegabyteRequestAndBrokenTextAreAnsweredQuickly) {
  PageBridge bridge = Bridge();
  // 1 MB with the sequences at its end: matched, and the huge address refused.
  std::string big(1 << 20, 'x');
  big += R"({"action":"VT_APP_OPEN_BROWSER","mode":"h5_to_app","url":"http://a.example/)" +
         std::string(1 << 20, 'y') + "\"}";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WideToUtf8(bridge.Call(Utf8ToWide(big))), kOpenErr);
  EXPECT_EQ(WideToUtf8(bridge.Call(Utf8ToWide(std::string(1 << 20, 'z')))), kUnsupported);
  EXPECT_LT(std::chrono::steady_clock::now() - start, Patience(std::chrono::seconds(2)));
  EXPECT_TRUE(opened_.empty());
  // Text that is not UTF-8 (as a page's lone surrogates arrive): matched like any other text.
  const std::string broken =
      "\xff\xfe{\"action\":\"VT_APP_OPEN_BROWSER\",\"mode\":\"h5_to_app\","
      "\"url\":\"http://a.example/\xed\xa0\x80\"}";
  const std::string reply = WideToUtf8(bridge.Call(Utf8ToWide(broken)));
  // Either reply is accepted; the test asks only for a quick answer and a printable log.
  EXPECT_TRUE(reply == kOk || reply == kOpenErr) << reply;
  const std::string log = Log();
  EXPECT_EQ(log.find('\xff'), std::string::npos);  // the log gets printable text only
  // The log stays small because refused text is cut short before it is written.
  EXPECT_LT(log.size(), 4096u);                    // and never the megabyte
}

}  // namespace
