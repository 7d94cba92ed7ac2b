// The page bridge: what a page reaches as window.external. A request is a short JSON text that is
// matched by fixed character sequences and never parsed; the replies are fixed texts. The one
// action opens an http(s) address in the desktop user's browser. No WebKit here: the views hand
// the request text in and the reply text back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace page_bridge {

// The name table (ids as the Windows program's dispatch ids).
inline constexpr int kIdFunction = 500;  // "VTClientFunction"
inline constexpr int kIdLabel = 501;     // "VTClientLabel": known, without an action
inline constexpr int kIdUnknown = -1;    // any other name (DISPID_UNKNOWN)
int IdOfName(std::u16string_view name);

inline constexpr char16_t kReplyUnsupported[] =
    u"{\"status\":404,\"msg\":\"\",\"sesssion_id\":\"1234567\",\"action\":\"VT_APP_OPEN_BROWSER\","
    u"\"result\":\"unsupported method\"}";
inline constexpr char16_t kReplyOpened[] =
    u"{\"status\":200,\"msg\":\"\",\"sesssion_id\":\"1234567\",\"action\":\"VT_APP_OPEN_BROWSER\","
    u"\"result\":\"ok\"}";
inline constexpr char16_t kReplyOpenFailed[] =
    u"{\"status\":500,\"msg\":\"\",\"sesssion_id\":\"1234567\",\"action\":\"VT_APP_OPEN_BROWSER\","
    u"\"result\":\"open url err\"}";

// What the program's own call to the banner page passes to "VTAppInvoke".
inline constexpr char16_t kShowContentArgument[] =
    u"{\"action\":\"VT_APP_SHOW_CONTENT\",\"mode\":\"app_no_resp\",\"session_id\":\"1234567\","
    u"\"version\":\"1.0\",\"params\":{}}";

// The sequences a request must hold, exactly (quotation marks included, no spaces).
struct MatchedRequest {
  bool supported = false;  // both "action":"VT_APP_OPEN_BROWSER" and "mode":"h5_to_app"
  // The text after the first "url":" up to the next quotation mark; empty when either is missing.
  // Escapes are not interpreted.
  std::u16string address;
};
MatchedRequest MatchRequest(std::u16string_view request);

// The address with the cache-busting parameter: "?" when it holds no "?", else "&", then "_t="
// and the seconds since 1970.
std::u16string WithTimestamp(const std::u16string& address, int64_t secondsSince1970);

// Longest address the bridge hands on (the page opener gets it as one argument).
inline constexpr size_t kMaxAddress = 8192;
// Whether an address may go to the page opener: "http://" or "https://" (any letter case) and a
// host, no spaces or control characters, at most kMaxAddress units. The program runs as root:
// a page must never make it open a file, a custom scheme or something that reads like a command.
bool MayOpen(std::u16string_view address);

// Opens are limited: a page that calls the bridge in a loop must not start a browser per call.
inline constexpr int kOpensPerWindow = 5;
inline constexpr std::chrono::seconds kOpenWindow{10};
// Bridge warnings written to the log per minute; the rest are counted into the next line.
inline constexpr int kLogLinesPerMinute = 20;

class PageBridge {
 public:
  // Opens an address as the desktop user and answers the shell's result (> 32 is success).
  using Opener = std::function<int(const std::u16string& url)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The desktop's page opener (xdg-open as the desktop user) and the system clock by default.
  PageBridge();
  PageBridge(Opener opener, Clock clock);

  // The reply to one VTClientFunction request.
  std::u16string Call(std::u16string_view request);

  // The process's opener for new bridges (tests point it at a recording stand-in); empty restores
  // the desktop's page opener.
  static void SetDefaultOpener(Opener opener);

 private:
  bool TakeOpenSlot(std::chrono::system_clock::time_point now);
  // Writes a warning unless this minute's lines are used up.
  void Warn(std::chrono::system_clock::time_point now, const std::string& line);

  Opener opener_;
  Clock clock_;
  std::chrono::system_clock::time_point windowStart_{};
  int opensInWindow_ = 0;
  std::chrono::system_clock::time_point logWindowStart_{};
  int logLinesInWindow_ = 0;
  int suppressedLines_ = 0;
};

}  // namespace page_bridge
