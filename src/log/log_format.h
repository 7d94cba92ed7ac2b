// printf formatting for log lines in which the values, never the format, are outside text: every
// %s and %c value has its control characters escaped (EscapeControls), so a value can't break
// the line it stands in. The format's own line breaks stay.
#pragma once

#include <cstdarg>
#include <string>

// The C conversions (flags, width, precision, '*', length modifiers) as printf formats them; %n
// writes nothing, and a wide %ls/%lc is not supported (written as "?").
std::string FormatLogLine(const char* format, va_list args);
