/*
 * Implements the punctuation rules with two character tables. KeepTogetherRanges scans each
 * character against both tables, and IsOrphanLine counts the letters that are not blanks or marks.
 * Surrogate pairs are handled so that a pair is never split and counts as one character.
 */
#include "toolkit/render/line_breaking.h"

namespace SkinUI {

namespace {

constexpr std::u16string_view kNoLineStart =
    u"、。，．：；？！）］｝〕〉》」』】〙〗〟’”｠»・…‥ー々〻ゝゞヽヾ‰℃％"
    u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
    u",.:;?!)]}";
constexpr std::u16string_view kNoLineEnd = u"（［｛〔〈《「『【〘〖〝‘“„‚｟«([{";

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == 0x3000; }

// A space inside a line ("« Masquer »"): the mark keeps to its word across it.
bool IsSpace(char16_t c) { return c == u' ' || c == 0x00A0 || c == 0x202F; }

// The start of the character before UTF-16 index i (a surrogate pair counts as one).
size_t PreviousStart(std::u16string_view text, size_t i) {
  // Callers pass i greater than 0.
  size_t p = i - 1;
  // A low surrogate steps back once more, to the high half of its pair.
  if (p > 0 && IsLowSurrogate(text[p])) --p;
  return p;
}

size_t NextEnd(std::u16string_view text, size_t i) {
  size_t n = i + 1;
  // When the character after is a surrogate pair, its low half is included.
  if (n < text.size() && IsLowSurrogate(text[n])) ++n;
  return n;
}

}  // namespace

bool MayNotStartLine(char16_t c) { return kNoLineStart.find(c) != std::u16string_view::npos; }

bool MayNotEndLine(char16_t c) { return kNoLineEnd.find(c) != std::u16string_view::npos; }

std::vector<std::pair<size_t, size_t>> KeepTogetherRanges(std::u16string_view text) {
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (MayNotStartLine(c)) {
      size_t before = i;
      while (before > 0 && IsSpace(text[before - 1])) --before;
      // A mark at the start of the text or after a blank gets no range.
      if (before > 0 && !IsBlank(text[before - 1]))
        ranges.emplace_back(PreviousStart(text, before), i + 1);
    }
    if (MayNotEndLine(c)) {
      size_t after = i + 1;
      while (after < text.size() && IsSpace(text[after])) ++after;
      if (after < text.size() && !IsBlank(text[after]))
        ranges.emplace_back(i, NextEnd(text, after));
    }
  }
  return ranges;
}

bool IsOrphanLine(std::u16string_view line) {
  int letters = 0;
  for (char16_t c : line) {
    // Low surrogates are skipped so a pair counts as one letter.
    if (IsLowSurrogate(c) || IsBlank(c) || MayNotStartLine(c) || MayNotEndLine(c)) continue;
    // The scan stops at the second letter.
    if (++letters > 1) return false;
  }
  // A line made only of blanks and punctuation is not an orphan.
  return letters > 0;
}

}  // namespace SkinUI
