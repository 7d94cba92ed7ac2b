/*
 * Checks and tidies install folder text.
 */
#include "ui/install_folder_text.h"

bool IsCarryableInstallFolder(const std::u16string& folder) {
  // A full path here must start with '/'; the size is counted in UTF-16 units.
  if (folder.empty() || folder.size() > kMaxInstallFolderLength || folder.front() != u'/')
    return false;
  for (char16_t c : folder)
    if (c < 0x20 || c == 0x7F || c == u'"') return false;
  return true;
}

std::u16string TrimWhiteSpace(const std::u16string& text) {
  // Only space, tab, CR and LF count as blank; an all-blank text gives an empty one.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
