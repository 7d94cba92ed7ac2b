// Which locale a display language of the language list stands for, for the parts of the program
// that speak through the system's own translations (the GTK dialogs).
#pragma once

#include <string>
#include <string_view>

// A gettext language list for a display name ("Deutsch" -> "de", "中文繁體" -> "zh_TW"), empty for
// a name the list does not know.
std::string GettextLanguagesOf(std::u16string_view displayName);
