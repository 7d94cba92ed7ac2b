/*
 * Maps a display name of the language list to a colon-separated gettext language list by linear
 * search, giving empty for an unknown name.
 */
#include "lang/language_locales.h"

#include <utility>

std::string GettextLanguagesOf(std::u16string_view displayName) {
  // Same order as the language list.
  static const std::pair<std::u16string_view, const char*> kLocales[] = {
      {u"English", "en"},
      {u"Deutsch", "de"},
      {u"Français", "fr"},
      {u"Italiano", "it"},
      {u"Português", "pt:pt_BR"},
      {u"Español", "es"},
      {u"Dutch", "nl"},
      {u"Pусский", "ru"},
      {u"日本語", "ja"},
      {u"中文繁體", "zh_TW:zh_HK"},
      {u"中文简体", "zh_CN"},
      {u"العربية", "ar"},
      {u"한국어", "ko"},
      {u"Bahasa Indonesia", "id"},
      {u"Svenska", "sv"},
      {u"తెలుగు", "te"},
      {u"தமிழ்", "ta"},
      {u"हिन्दी", "hi"},
      {u"বাংলা", "bn"},
      {u"मराठी", "mr"},
      {u"ไทย", "th"},
  };
  // The comparison is exact, code unit by code unit, so a name must be spelled as in
  // LanguageTable's list; "Português" gives "pt:pt_BR".
  for (const auto& [name, locale] : kLocales)
    if (name == displayName) return locale;
  return {};
}
