/*
 * Formats log lines printf-style, one conversion at a time, so each argument is fetched with its
 * exact type and every %s and %c result goes through EscapeControls. FormatLogLine splits each
 * conversion into flags, width, precision and length and rebuilds a spec from them. It hands that
 * spec and one va_arg value to Formatted, which sizes and fills the text with snprintf.
 * SignedValue and UnsignedValue pick the argument type from the length modifier.
 */
#include "log/log_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "log/log_value.h"

namespace {

template <typename T>
std::string Formatted(const std::string& spec, T value) {
  // The first call only measures; n <= 0 (empty output or an encoding error) gives "".
  const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return {};
  // The extra byte holds snprintf's terminating null, and the resize drops it again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), spec.c_str(), value);
  text.resize(static_cast<size_t>(n));
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The list is taken by reference, so va_arg advances FormatLogLine's copy.
std::string SignedValue(const std::string& spec, std::string_view length, va_list& args) {
  if (length == "l") return Formatted(spec, va_arg(args, long));
  if (length == "ll" || length == "q") return Formatted(spec, va_arg(args, long long));
  if (length == "j") return Formatted(spec, va_arg(args, intmax_t));
  if (length == "z") return Formatted(spec, va_arg(args, ptrdiff_t));
  if (length == "t") return Formatted(spec, va_arg(args, ptrdiff_t));
  // No length, h and hh all land here.
  return Formatted(spec, va_arg(args, int));  // also hh and h, promoted to int
}

std::string UnsignedValue(const std::string& spec, std::string_view length, va_list& args) {
  if (length == "l") return Formatted(spec, va_arg(args, unsigned long));
  if (length == "ll" || length == "q") return Formatted(spec, va_arg(args, unsigned long long));
  if (length == "j") return Formatted(spec, va_arg(args, uintmax_t));
  if (length == "z") return Formatted(spec, va_arg(args, size_t));
  if (length == "t") return Formatted(spec, va_arg(args, size_t));
  return Formatted(spec, va_arg(args, unsigned int));
}

}  // namespace

std::string FormatLogLine(const char* format, va_list args) {
  std::string out;
  if (!format) return out;
  va_list ap;
  // The copy leaves the caller's list unconsumed; it is ended after the loop.
  va_copy(ap, args);
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      // A run of literal text is copied in one append, up to the next '%'.
      const char* next = std::strchr(p, '%');
      const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string spec = "%";
    while (*p && std::strchr("-+ #0'", *p)) spec += *p++;
    if (*p == '*') {
      // A width from the argument list keeps its sign, so -5 turns "%*d" into "%-5d",
      // left-justified as in printf.
      spec += std::to_string(va_arg(ap, int));
      ++p;
    } else {
      while (IsDigit(*p)) spec += *p++;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        // A negative precision counts as none.
        if (const int precision = va_arg(ap, int); precision >= 0)
          spec += "." + std::to_string(precision);
        ++p;
      } else {
        spec += '.';
        while (IsDigit(*p)) spec += *p++;
      }
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
    const char conversion = *p;
    // When the format ends inside a conversion, the rest is copied from its '%' and no argument is
    // read; "done %l" stays "done %l".
    if (!conversion) {
      out.append(start);
      break;
    }
    ++p;
    switch (conversion) {
      case 'd':
      case 'i':
        out += SignedValue(spec + length + conversion, length, ap);
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        out += UnsignedValue(spec + length + conversion, length, ap);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // Only L selects long double; any other length reads a double.
        out += length == "L" ? Formatted(spec + "L" + conversion, va_arg(ap, long double))
                             : Formatted(spec + conversion, va_arg(ap, double));
        break;
      case 'c':
        if (length == "l") {
          (void)va_arg(ap, wint_t);
          out += '?';
        } else {
          out += EscapeControls(Formatted(spec + 'c', va_arg(ap, int)));
        }
        break;
      case 's':
        if (length == "l") {
          (void)va_arg(ap, const wchar_t*);
          out += '?';
        } else {
          out += EscapeControls(Formatted(spec + 's', va_arg(ap, const char*)));
        }
        break;
      case 'p':
        out += Formatted(spec + 'p', va_arg(ap, void*));
        break;
      case 'n':
        (void)va_arg(ap, void*);
        break;
      default:
        // An unknown conversion is copied as written and reads no argument, so "%y" stays "%y"; a
        // '*' before it has already taken its int.
        out.append(start, p);
        break;
    }
  }
  va_end(ap);
  return out;
}
