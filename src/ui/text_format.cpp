/*
 * Walks the format once, copying plain text and filling each recognised specifier from the
 * argument list in order. Decimal renders integers with their width padding, and the result is cut
 * last.
 */
#include "ui/text_format.h"

namespace {

std::u16string Decimal(int64_t value, size_t width, bool zeroPad) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude does not fit in
  // int64_t.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  const size_t used = digits.size() + (negative ? 1 : 0);
  const size_t pad = used < width ? width - used : 0;
  // Zero padding goes between the sign and the digits, while space padding goes before the sign:
  // -5 at width 4 gives "-005" or "  -5".
  if (zeroPad) digits.insert(digits.begin(), pad, u'0');
  if (negative) digits.insert(digits.begin(), u'-');
  if (!zeroPad) digits.insert(digits.begin(), pad, u' ');
  return digits;
}

}  // namespace

std::u16string FormatLanguageText(const std::u16string& format, const std::vector<TextArg>& args,
                                  size_t bufferSize) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone '%' as the last character is copied as text.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    size_t j = i + 1;
    if (format[j] == u'%') {
      out += u'%';
      i = j;
      continue;
    }
    const bool zeroPad = format[j] == u'0';
    size_t width = 0;
    while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' && width < 100)
      width = width * 10 + (format[j++] - u'0');
    if (j < format.size() && format[j] == u'l') ++j;
    if (j >= format.size() || (format[j] != u's' && format[j] != u'S' && format[j] != u'd')) {
      out += format[i];  // not a specifier we fill: copied as it stands
      continue;
    }
    // An argument is used up even when its kind does not fit the specifier. A mismatch leaves that
    // specifier empty, and the next specifier takes the following argument.
    const TextArg* arg = next < args.size() ? &args[next++] : nullptr;
    if (format[j] == u'd') {
      if (arg && std::holds_alternative<int64_t>(*arg))
        out += Decimal(std::get<int64_t>(*arg), width, zeroPad);
    } else if (arg && std::holds_alternative<std::u16string>(*arg)) {
      out += std::get<std::u16string>(*arg);
    }
    i = j;
  }
  // A bufferSize of 10 keeps at most 9 units, and zero means no cut.
  if (bufferSize > 0 && out.size() > bufferSize - 1) out.resize(bufferSize - 1);
  return out;
}
