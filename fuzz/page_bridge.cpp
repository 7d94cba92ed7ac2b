// The requests a page sends through window.external (UTF-8 from the web view), several per input
// like a page calling in a loop: the reply is always one of the fixed texts, and only an http(s)
// address with a host, without blanks or control characters, ever reaches the page opener, no
// more often than the limit allows.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ui/browser/page_bridge.h"
#include "xml/utf.h"
#include "xml/xml_text.h"

namespace {

// prefix in lower case.
bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char16_t p, char16_t c) { return FoldAscii(c) == p; });
}

void CheckOpened(const std::u16string& url) {
  FUZZ_CHECK(StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://"));
  FUZZ_CHECK(url.size() <= page_bridge::kMaxAddress + 32);
  for (char16_t c : url) FUZZ_CHECK(c > 0x20 && c != 0x7F);
  const size_t host = url.find(u"//") + 2;
  FUZZ_CHECK(host < url.size());
  FUZZ_CHECK(std::u16string_view(u"/?#\\").find(url[host]) == std::u16string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace std::chrono;
  using page_bridge::PageBridge;
  if (size < 1) return 0;
  // The first byte: the opener's result (low bits; above 32 is success) and the seconds between
  // two calls (high bits).
  const int openerResult = (data[0] & 0x0F) * 4;
  const seconds step(data[0] >> 4);
  system_clock::time_point now = system_clock::time_point(seconds(1800000000));

  int opensThisCall = 0;
  std::u16string lastUrl;
  PageBridge bridge(
      [&](const std::u16string& url) {
        ++opensThisCall;
        lastUrl = url;
        return openerResult;
      },
      [&] { return now; });

  std::deque<system_clock::time_point> opens;  // those of the last kOpenWindow
  int count = 0;
  for (const std::string& piece : fuzz::SplitAtNul(data + 1, size - 1)) {
    if (++count > 16) break;
    const std::u16string request = Utf8ToWide(piece);
    const int id = page_bridge::IdOfName(request);
    FUZZ_CHECK(id == page_bridge::kIdFunction || id == page_bridge::kIdLabel ||
               id == page_bridge::kIdUnknown);

    opensThisCall = 0;
    const std::u16string reply = bridge.Call(request);
    FUZZ_CHECK(opensThisCall <= 1);
    FUZZ_CHECK(reply == page_bridge::kReplyUnsupported || reply == page_bridge::kReplyOpened ||
               reply == page_bridge::kReplyOpenFailed);
    FUZZ_CHECK((reply == page_bridge::kReplyOpened) == (opensThisCall == 1 && openerResult > 32));
    if (opensThisCall == 1) {
      CheckOpened(lastUrl);
      FUZZ_CHECK(reply != page_bridge::kReplyUnsupported);
      while (!opens.empty() && now - opens.front() >= page_bridge::kOpenWindow) opens.pop_front();
      opens.push_back(now);
      // The limit counts per fixed window, so a sliding one may hold the end of one and the
      // start of the next.
      FUZZ_CHECK(opens.size() <= 2 * static_cast<size_t>(page_bridge::kOpensPerWindow));
    }
    now += step;
  }
  return 0;
}
