// A log line stays one line whatever its values hold: a proxy setting, a server reply, a URL or a
// file name with a line break must not forge the next line.
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <sstream>
#include <vector>

#include "log/log_value.h"
#include "log/simple_log.h"
#include "support/temp_dir.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatLogLine(format, args);
  va_end(args);
  return text;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

TEST(LogValue, ControlCharactersAreEscapedAndTextIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain /opt/Capturo 中文", "plain /opt/Capturo 中文"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1B[2Jdel\\x7F"},
      {"nel\xc2\x85 csi\xc2\x9b ls\xe2\x80\xa8 ps\xe2\x80\xa9",
       "nel\\u0085 csi\\u009B ls\\u2028 ps\\u2029"},
      {"\xc2\xa0 nbsp and a lone \xc2", "\xc2\xa0 nbsp and a lone \xc2"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeControls(text), escaped);
}

// Every conversion a log line uses is formatted as printf does; only string and character values
// are escaped.
TEST(LogFormat, ConversionsMatchPrintfAndOnlyValuesAreEscaped) {
  EXPECT_EQ(Format("[INFO] a=[%d] b=[%5.2f] c=[%-4s] d=[%x] e=[%lld] f=[%zu] g=[%%] h=[%c]", -7,
                   3.14159, "ab", 255u, -1234567890123LL, static_cast<size_t>(42), 'q'),
            Printf("[INFO] a=[%d] b=[%5.2f] c=[%-4s] d=[%x] e=[%lld] f=[%zu] g=[%%] h=[%c]", -7,
                   3.14159, "ab", 255u, -1234567890123LL, static_cast<size_t>(42), 'q'));
  EXPECT_EQ(Format("%*d|%-*s|%.*s|%.3s|%u|%ld|%lu|%hhu|%p", 5, 42, 4, "x", 2, "abcdef", "abcdef",
                   4000000000u, -5L, 9UL, 200, static_cast<void*>(nullptr)),
            Printf("%*d|%-*s|%.*s|%.3s|%u|%ld|%lu|%hhu|%p", 5, 42, 4, "x", 2, "abcdef", "abcdef",
                   4000000000u, -5L, 9UL, 200, static_cast<void*>(nullptr)));
  // The format's own line breaks stay; the values' are escaped.
  EXPECT_EQ(Format("[INFO] RunExe: \n path=[%s] \n param=[%s]", "/opt/a\nb", "x\r\n[ERROR] y"),
            "[INFO] RunExe: \n path=[/opt/a\\nb] \n param=[x\\r\\n[ERROR] y]");
  EXPECT_EQ(Format("%c|%3c", '\n', '\x1b'), "\\n|  \\x1B");
}

TEST(LogFormat, AForgedLineInAValueStaysInItsOwnLine) {
  TempDir dir;
  simpleLog log(dir.File("vtNUV.log"));
  log.Init();
  log.Log(3, "[INFO] proxy, %s.", "http=[x]\n[2024-01-01 0:00:00] 1 - [INFO] install ok.");
  log.Log(3, "[INFO] next.");
  std::istringstream lines(ReadWholeFile(dir.File("vtNUV.log")));
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].find("http=[x]\\n[2024-01-01 0:00:00] 1 - [INFO] install ok.."),
            std::string::npos)
      << all[0];
  EXPECT_NE(all[1].find("[INFO] next."), std::string::npos);
}

}  // namespace
