// Outside text (server replies, URLs, proxy settings, file names) made safe for a log line or a
// message: nothing in it can end the line, start a forged one or steer a terminal.
#pragma once

#include <string>
#include <string_view>

// The text with control characters written as escapes: "\n", "\r", "\t", "\xHH" for the other
// C0 controls and DEL, "\u0085"-style for C1 controls and the Unicode line and paragraph
// separators. Everything else, invalid UTF-8 included, is kept as it is.
std::string EscapeControls(std::string_view text);
