// Whether a folder the user typed or picked can be handed to the installers: their switches carry
// it between double quotes on one command line, and the folder must be a full path.
#pragma once

#include <string>

// The longest install folder accepted, in characters: the installers add the brand and product
// folders and their own files below it.
inline constexpr size_t kMaxInstallFolderLength = 1024;

// True for an absolute path without control characters or double quotes, not longer than the
// limit; an empty text is not a folder.
bool IsCarryableInstallFolder(const std::u16string& folder);

// The text with white space removed from both ends.
std::u16string TrimWhiteSpace(const std::u16string& text);
