// The language object: the current language name, the supported languages and the localized
// string tables loaded from the compiled-in resources: the shipped Simplified Chinese table and
// one table of translations per further language (resources of type "LANG", each naming its
// language). Texts are looked up in the display language; a key that language lacks shows the
// Chinese text, a key no table has shows as the key itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct LanguagePair {
  std::u16string code;  // "ENG", "DEU", ...
  std::u16string name;  // display name, "English", "Deutsch", ...
};

struct LocaleRow {
  uint32_t lcid;
  const char16_t* name;
};

class LanguageTable {
 public:
  // Name "English", empty table, the language list, then InitLangCode.
  LanguageTable();

  // Sets the current language name from the user's default locale; false (name unchanged) when
  // the locale is not in the locale table.
  bool InitLangCode();

  // Fills the Chinese table from resource "XML" 131 (false when it is unusable), then the
  // translations from every "LANG" resource (an unusable one is logged and left out). Unless the
  // brand is the maker's own (in any letter case, or empty), every "Veltrin" in the texts becomes
  // the brand as given.
  bool loadLangXML(const std::u16string& brand);

  // The text of a key in the display language; a key that language lacks takes the Chinese
  // text; the key itself when no table has a text for it (or the text is empty).
  std::u16string Text(const std::u16string& key) const;
  // The same, but empty where Text answers the key.
  std::u16string TextOrEmpty(const std::u16string& key) const;

  // The language the texts are shown in: the shipped Chinese until the window picks one. A name
  // without a table of its own shows the Chinese texts.
  const std::u16string& DisplayLanguageName() const { return displayName_; }
  void SetDisplayLanguage(const std::u16string& name) { displayName_ = name; }
  // Whether a table of texts exists for that display name.
  bool HasTexts(const std::u16string& name) const { return tables_.count(name) != 0; }
  // The display name of the shipped table.
  static constexpr std::u16string_view kShippedLanguage = u"中文简体";

  // The code of the first language whose display name equals name exactly; "ENG" when none does.
  std::u16string CodeOfName(const std::u16string& name) const;

  const std::u16string& CurrentLanguageName() const { return currentName_; }
  void SetCurrentLanguageName(const std::u16string& name) { currentName_ = name; }

  const std::vector<LanguagePair>& Languages() const { return languages_; }

  // The fixed tables, in their search order.
  static const std::vector<LanguagePair>& LanguageList();
  static const std::vector<LocaleRow>& LocaleTable();
  // Index of the first row with that identifier, or -1.
  static int FindLocaleRow(uint32_t lcid);

 private:
  using Table = std::map<std::u16string, std::u16string>;
  // Fills `table` from an XML resource; the root's "language" attribute when `language` is set.
  bool LoadTable(std::string_view type, int id, const std::u16string& brand, Table& table,
                 std::u16string* language) const;
  const Table* Shown() const;

  std::u16string currentName_;
  std::u16string displayName_{kShippedLanguage};
  // Read-only once loaded at start-up; the window thread reads them from then on. Keyed by
  // display name.
  std::map<std::u16string, Table> tables_;
  std::vector<LanguagePair> languages_;
};
