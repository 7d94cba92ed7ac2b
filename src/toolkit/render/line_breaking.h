// Line-breaking rules for East Asian text on top of the shaper's own: closing marks never begin
// a line, opening marks never end one, and a paragraph does not leave a single character alone
// on its last line.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace SkinUI {

// Closing punctuation, small kana and the like: "，" "。" "、" "）" "》" ...
bool MayNotStartLine(char16_t c);
// Opening punctuation: "（" "《" "“" ...
bool MayNotEndLine(char16_t c);

// UTF-16 ranges [first, second) that must stay on one line: a mark that may not start a line
// with the character before it, a mark that may not end a line with the character after it
// (across the spaces between them, as French sets « and »).
std::vector<std::pair<size_t, size_t>> KeepTogetherRanges(std::u16string_view text);

// A last line that holds a single character besides blanks and punctuation ("务。").
bool IsOrphanLine(std::u16string_view line);

}  // namespace SkinUI
