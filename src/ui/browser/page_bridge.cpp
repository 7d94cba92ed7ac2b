/*
 * Answers a page's window.external requests. Call matches the request text against fixed
 * sequences, checks the address with MayOpen, takes a slot from the bridge's rate window, adds the
 * timestamp parameter and hands the result to the opener, answering with one of three fixed
 * replies. Warnings on the way go through a per-minute log budget. The process-wide default opener
 * is read when a bridge is constructed, so SetDefaultOpener only changes bridges made afterwards.
 */
#include "ui/browser/page_bridge.h"

#include <mutex>

#include "log/simple_log.h"
#include "platform/process_launch.h"
#include "xml/utf.h"

namespace page_bridge {

namespace {

// Matched as exact substrings anywhere in the request: a space after the colon or another letter
// case means no match.
constexpr std::u16string_view kActionSequence = u"\"action\":\"VT_APP_OPEN_BROWSER\"";
constexpr std::u16string_view kModeSequence = u"\"mode\":\"h5_to_app\"";
constexpr std::u16string_view kUrlSequence = u"\"url\":\"";
// How much of a page's text goes into one log line.
constexpr size_t kLoggedUnits = 160;

std::mutex g_openerLock;  // guards g_opener
PageBridge::Opener g_opener;

int DesktopOpen(const std::u16string& url) {
  return platform::ShellOpen(url, u"", u"");
}

// An empty g_opener means the desktop opener; the copy is taken under the lock.
PageBridge::Opener DefaultOpener() {
  std::lock_guard<std::mutex> hold(g_openerLock);
  if (g_opener) return g_opener;
  return DesktopOpen;
}

// Only the text is lowered, and only ASCII A to Z, so the prefix must already be lowercase, as
// both callers pass it.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A page's text for a log line: its start, printable ASCII kept, everything else as '?'.
std::string Loggable(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < kLoggedUnits; ++i)
    out.push_back(text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?');
  // A 200-unit text gives 160 characters and then "...", while a 160-unit one gets no marker.
  if (text.size() > kLoggedUnits) out += "...";
  return out;
}

}  // namespace

int IdOfName(std::u16string_view name) {
  if (name == u"VTClientFunction") return kIdFunction;
  if (name == u"VTClientLabel") return kIdLabel;
  return kIdUnknown;
}

MatchedRequest MatchRequest(std::u16string_view request) {
  MatchedRequest out;
  out.supported = request.find(kActionSequence) != std::u16string_view::npos &&
                  request.find(kModeSequence) != std::u16string_view::npos;
  if (!out.supported) return out;
  const size_t key = request.find(kUrlSequence);
  if (key == std::u16string_view::npos) return out;
  const size_t begin = key + kUrlSequence.size();
  const size_t end = request.find(u'"', begin);
  if (end == std::u16string_view::npos) return out;
  out.address = std::u16string(request.substr(begin, end - begin));
  return out;
}

std::u16string WithTimestamp(const std::u16string& address, int64_t secondsSince1970) {
  const bool hasQuery = address.find(u'?') != std::u16string::npos;
  return address + (hasQuery ? u"&" : u"?") + u"_t=" +
         Utf8ToWide(std::to_string(static_cast<long long>(secondsSince1970)));
}

bool MayOpen(std::u16string_view address) {
  if (address.size() > kMaxAddress) return false;
  size_t hostStart = 0;
  if (StartsWithNoCase(address, u"http://")) {
    hostStart = 7;
  } else if (StartsWithNoCase(address, u"https://")) {
    hostStart = 8;
  } else {
    return false;
  }
  // The whole address is scanned, scheme included.
  for (char16_t c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  // A host: something before the path, query or fragment begins ("http:///etc" has none).
  const size_t hostEnd = address.find_first_of(u"/?#\\", hostStart);
  return (hostEnd == std::u16string_view::npos ? address.size() : hostEnd) > hostStart;
}

PageBridge::PageBridge()
    : PageBridge(DefaultOpener(), [] { return std::chrono::system_clock::now(); }) {}

PageBridge::PageBridge(Opener opener, Clock clock)
    : opener_(std::move(opener)), clock_(std::move(clock)) {}

void PageBridge::SetDefaultOpener(Opener opener) {
  std::lock_guard<std::mutex> hold(g_openerLock);
  g_opener = std::move(opener);
}

bool PageBridge::TakeOpenSlot(std::chrono::system_clock::time_point now) {
  // The window restarts at the first open after it ends, or when the clock went backwards. With 5
  // per 10 s, opens at 0 to 4 s pass, one at 9 s fails, and one at 10 s starts a new window.
  if (now < windowStart_ || now - windowStart_ >= kOpenWindow) {
    windowStart_ = now;
    opensInWindow_ = 0;
  }
  if (opensInWindow_ >= kOpensPerWindow) return false;
  ++opensInWindow_;
  return true;
}

void PageBridge::Warn(std::chrono::system_clock::time_point now, const std::string& line) {
  // Lines past the minute's budget are only counted; that count is written just before the next
  // line that fits.
  if (now < logWindowStart_ || now - logWindowStart_ >= std::chrono::minutes(1)) {
    logWindowStart_ = now;
    logLinesInWindow_ = 0;
  }
  if (logLinesInWindow_ >= kLogLinesPerMinute) {
    ++suppressedLines_;
    return;
  }
  ++logLinesInWindow_;
  if (suppressedLines_ > 0) {
    NUV_LOG(2, "[WARN] VTClientFunction, %d more warnings not written.", suppressedLines_);
    suppressedLines_ = 0;
  }
  NUV_LOG(2, "%s", line.c_str());
}

std::u16string PageBridge::Call(std::u16string_view request) {
  const auto now = clock_();
  const MatchedRequest matched = MatchRequest(request);
  if (!matched.supported) {
    Warn(now, "[WARN] VTClientFunction, unsupported request, length=[" +
                  std::to_string(request.size()) + "], text=[" + Loggable(request) + "].");
    return kReplyUnsupported;
  }
  // Only a request that passes MayOpen uses an open slot, even if the opener then fails.
  if (!MayOpen(matched.address)) {
    Warn(now, "[WARN] VTClientFunction, refused url=[" + Loggable(matched.address) + "], length=[" +
                  std::to_string(matched.address.size()) + "].");
    return kReplyOpenFailed;
  }
  if (!TakeOpenSlot(now)) {
    Warn(now, "[WARN] VTClientFunction, too many opens, url=[" + Loggable(matched.address) +
                  "] not opened.");
    return kReplyOpenFailed;
  }
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::u16string url = WithTimestamp(matched.address, seconds);
  // With no opener the result is 0, which gives the failure reply.
  const int result = opener_ ? opener_(url) : 0;
  NUV_LOG(3, "[INFO] VTClientFunction, open url=[%s], ret=[%d].", WideToUtf8(url).c_str(), result);
  return result > 32 ? kReplyOpened : kReplyOpenFailed;
}

}  // namespace page_bridge
