/*
 * Tests LanguageTable: picking the current language from LANG and from a locale file under a
 * private root, the fixed language and locale tables, loading the string table with the brand put
 * in for the maker word, lookups, failed loads, translations that fall back to Chinese, and
 * gettext locale lists. The fixture points NUV_ROOT_PREFIX at a temporary root, clears LC_ALL and
 * LC_MESSAGES, and installs a simpleLog whose file the tests search for expected lines. UseLangXml
 * can redirect NUV_RESOURCE_DIR to a temporary resource folder before a table is loaded. Each
 * ScopedEnv restores its variable when it goes out of scope.
 */
#include "lang/language_table.h"

#include "lang/language_locales.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "log/simple_log.h"
#include "support/temp_dir.h"
#include "xml/utf.h"

namespace {

// Sets an environment variable, or unsets it when value is null, for the object's lifetime. On
// destruction it puts back the earlier value, or removes the variable if it had none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a std::string before setenv or unsetenv runs, because those
    // calls may invalidate the pointer getenv returned.
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Keeps the caller's pointer rather than a copy, so the name must outlive the object; every
  // caller here passes a string literal.
  const char* name_;
  // Empty when the variable was unset at construction, which makes the destructor unset it again.
  std::optional<std::string> old_;
};

// The user's locale comes from LANG alone; the system's from a locale file under a private root.
class LanguageTableTest : public ::testing::Test {
 protected:
  // Members are built before SetUp, so root_ already points at dir_/root when the locale file is
  // written there. Its fr_FR value is what the German test expects to see logged as
  // SystemDefaultLCID 1036.
  void SetUp() override {
    std::filesystem::create_directories(dir_.Path() + "root/etc/default");
    WriteWholeFile(dir_.Path() + "root/etc/default/locale", "LANG=\"fr_FR.UTF-8\"\n");
    log_.SetRotateOnStart(false);
    log_.Init();
    // Installs the writer process-wide so the table's log lines land in test.log. TearDown removes
    // it before log_ is destroyed.
    SetSimpleLog(&log_);
  }
  void TearDown() override { SetSimpleLog(nullptr); }

  std::string LogText() const { return ReadWholeFile(dir_.File("test.log")); }
  // A plain substring search over the whole log. Expected lines end in "\n" so that a longer line
  // with the same start does not match.
  bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }
  // Serves this string table instead of the shipped one.
  void UseLangXml(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(dir_.Path() + "res");
    std::filesystem::copy_file(
        std::string(NUV_SOURCE_DIR) + "/tests/fixtures/loopback/endpoints.xml",
        dir_.File("res/endpoints.xml"), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(
        std::filesystem::path(dir_.File("res/" + file)).parent_path());
    WriteWholeFile(dir_.File("res/" + file), text);
    // emplace first destroys the previous ScopedEnv, which restores the variable's original value.
    // The new one then captures that original again, so the fixture's end leaves the variable as
    // it found it.
    resources_.emplace("NUV_RESOURCE_DIR", (dir_.Path() + "res").c_str());
  }

  // Declaration order matters: log_ and root_ are initialised from dir_, so dir_ must come first.
  TempDir dir_;
  simpleLog log_{dir_.File("test.log")};
  // The path is a temporary string; setenv copies it, so its c_str need not outlive the
  // constructor.
  ScopedEnv root_{"NUV_ROOT_PREFIX", (dir_.Path() + "root").c_str()};
  ScopedEnv lcAll_{"LC_ALL", nullptr};
  ScopedEnv lcMessages_{"LC_MESSAGES", nullptr};
  std::optional<ScopedEnv> resources_;
};

// LANG de_DE gives user LCID 1031 (0x0407). FindLocaleRow maps 0x0407 to row 7, which is the "set:
// 7" line, while the system LCID still comes from the fr_FR locale file.
TEST_F(LanguageTableTest, GermanLocaleSelectsDeutsch) {
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  LanguageTable table;
  EXPECT_EQ(table.CurrentLanguageName(), u"Deutsch");
  EXPECT_EQ(table.CodeOfName(table.CurrentLanguageName()), u"DEU");
  EXPECT_TRUE(Logged("[INFO] InitLangCode SystemDefaultLCID: 1036\n"));  // fr-FR, 0x040C
  EXPECT_TRUE(Logged("[INFO] InitLangCode GetUserDefaultLCID: 1031\n"));
  EXPECT_TRUE(Logged("[INFO] InitLangCode set: 7\n"));
}

// 0x0409 has no locale row, so InitLangCode logs -1 and returns false. The current language still
// resolves to English, the first entry of LanguageList.
TEST_F(LanguageTableTest, EnglishLocaleIsNotInTheTable) {
  ScopedEnv lang("LANG", "en_US.UTF-8");
  LanguageTable table;
  EXPECT_EQ(table.CurrentLanguageName(), u"English");
  EXPECT_EQ(table.CodeOfName(table.CurrentLanguageName()), u"ENG");
  EXPECT_TRUE(Logged("[INFO] InitLangCode set: -1\n"));
  EXPECT_FALSE(table.InitLangCode());
}

// Pins the size and the positions of both static tables, since rows and list entries are looked up
// by index.
TEST_F(LanguageTableTest, TablesKeepTheirOrder) {
  const auto& list = LanguageTable::LanguageList();
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front().code, u"ENG");
  EXPECT_EQ(list[7].name, u"P\u0443\u0441\u0441\u043a\u0438\u0439");  // Latin P, then Cyrillic
  EXPECT_EQ(list.back().code, u"THA");

  const auto& rows = LanguageTable::LocaleTable();
  ASSERT_EQ(rows.size(), 75u);
  struct Case {
    uint32_t lcid;
    int row;
    std::u16string name;
  };
  // Mixes full LCIDs (0x080C for Français), a language-only id (0x001D for Svenska, row 46) and an
  // id with no row (0x0409 gives -1).
  const Case cases[] = {{0x080C, 0, u"Français"}, {0x0407, 7, u"Deutsch"}, {0x040A, 30, u"Español"},
                        {0x001D, 46, u"Svenska"}, {0x041E, 74, u"ไทย"},    {0x0409, -1, u""},
                        {0x0804, 38, u"中文简体"}};
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageTable::FindLocaleRow(c.lcid), c.row) << std::hex << c.lcid;
    // A missing row has no name to compare, so rows is indexed only when FindLocaleRow found one.
    if (c.row >= 0) {
      EXPECT_EQ(rows[c.row].name, c.name);
    }
  }
  LanguageTable table;
  EXPECT_EQ(table.CodeOfName(u"中文繁體"), u"CHA");
  // An unknown name yields "ENG", not an empty code.
  EXPECT_EQ(table.CodeOfName(u"Klingon"), u"ENG");
  EXPECT_EQ(table.CodeOfName(u"deutsch"), u"ENG");  // exact match only
}

TEST_F(LanguageTableTest, ShippedTableHasEveryKeyWithItsPlaceholders) {
  LanguageTable table;
  // The brand equals the maker word here, so the shipped texts are checked exactly as written.
  ASSERT_TRUE(table.loadLangXML(u"Veltrin"));
  EXPECT_TRUE(Logged("[INFO] loadLangXML\n"));
  const char16_t* keys[] = {u"errmsg_md5",
                            u"errmsg_disk",
                            u"errmsg_connect",
                            u"errmsg_downfailed",
                            u"errmsg_install",
                            u"errmsg_pathnoexist",
                            u"tipmsg_installed",
                            u"tipmsg_licenseaccept",
                            u"tipmsg_close",
                            u"tipmsg_close2",
                            u"tipmsg_webdown",
                            u"TrayMenuTxt",
                            u"TrayIconTip1",
                            u"TrayIconTip2",
                            u"TrayIconTip3",
                            u"SelectFolderTip",
                            u"Btn_Install",
                            u"Btn_Run",
                            u"Btn_Privacy",
                            u"and",
                            u"Btn_License",
                            u"Btn_Modify",
                            u"Lbl_InstallFolder",
                            u"Lbl_JoinUserExp",
                            u"Btn_Minimal",
                            u"Btn_Close",
                            u"Lbl_ProgressTip",
                            u"Lbl_selectlang",
                            u"Lbl_offlineInstaller",
                            u"Lbl_CheckWarn",
                            u"Lbl_Check",
                            u"Lbl_Install_Mhb",
                            u"tipmsg_adminpath",
                            u"install_wizard",
                            u"install_failed",
                            u"if_install_failed_tip",
                            u"check_network",
                            u"check_disk",
                            u"retry",
                            u"download_pkg",
                            u"report_contact_tip",
                            u"contact_tip",
                            u"remark_tip",
                            u"get_help",
                            u"send_error_report",
                            u"reported_tip",
                            u"information",
                            u"error",
                            u"warning",
                            u"ok",
                            u"cancel",
                            u"install_error",
                            u"not_enough_disk_space",
                            u"change_install_location",
                            u"downloading_tip",
                            u"installing_tip",
                            u"agree_by_download",
                            u"confirm_stop_download?",
                            u"cannot_stop_install",
                            u"cannot_set_installation_path",
                            u"yes",
                            u"no",
                            u"clean_disk",
                            u"change_dir_or_clean_disk",
                            u"unavailable_dir_tip",
                            u"product_is_running_tip",
                            u"wait_for_time_tip",
                            u"continue_to_install",
                            u"give_up",
                            u"not_support_x86",
                            u"please_input_email",
                            u"please_input_correct_email",
                            u"email_long_than_50",
                            u"email_address",
                            u"redeem_tip",
                            u"redeem_tip_not_again",
                            u"redeem_tip_fail",
                            u"new_download_time_tip",
                            u"new_install_time_tip",
                            u"privacy_wnd_title",
                            u"privacy_wnd_tip",
                            u"privacy_wnd_privacy",
                            u"privacy_wnd_and",
                            u"privacy_wnd_eula",
                            u"privacy_wnd_agree_install",
                            u"privacy_wnd_not_agree",
                            u"main_privacy_tip",
                            u"privacy_wnd_tip_tail",
                            u"main_privacy_tip_tail"};
  // Guards the key list itself, so that dropping an entry from it fails the test instead of
  // silently checking less.
  ASSERT_EQ(std::size(keys), 89u);
  // TextOrEmpty is used because Text returns the key itself for a missing entry, which would
  // always differ from "".
  for (const char16_t* key : keys) EXPECT_NE(table.TextOrEmpty(key), u"") << WideToUtf8(key);

  struct Case {
    const char16_t* key;
    const char16_t* text;
  };
  // Exact texts, so that printf conversions such as %s, %d and %02d and the {f}/{c} markup survive
  // loading unchanged.
  const Case shipped[] = {
      {u"errmsg_disk", u"磁盘没有足够的空间，%s安装失败，请释放出更多空间并重试"},
      {u"errmsg_downfailed", u"对不起，下载%s失败，请确认网络连接正常并重新下载"},
      {u"errmsg_install", u"%s安装失败，请重试"},
      {u"tipmsg_close2", u"%s安装成功，你确定要关闭该窗口？"},
      {u"TrayIconTip1", u"%s等待中"},
      {u"TrayIconTip2", u"%s正在安装，已完成%d%s"},
      {u"TrayIconTip3", u"%s安装完成，欢迎体验产品"},
      {u"Lbl_ProgressTip", u"正在安装，点击“隐藏”以最小化程序（已完成%d%s）"},
      {u"product_is_running_tip", u"%s 正在运行中，安装前请先关闭软件。"},
      {u"wait_for_time_tip", u"(预计等待 %02d分 %02d秒。)"},
      {u"new_download_time_tip", u"正在下载（剩余%02d分%02d秒）"},
      {u"new_install_time_tip", u"安装中（剩余%02d分%02d秒）"},
      {u"Lbl_Install_Mhb", u"{f 1}{c #7a7b7f}同意安装Veltrin Motif Hub{/c}{/f}"},
      {u"agree_by_download", u"{f 1}{c #7a7b7f}下载即表示您同意 {/c}{/f}"},
  };
  for (const Case& c : shipped) EXPECT_EQ(table.Text(c.key), c.text) << WideToUtf8(c.key);
}

// Only the exact-case word "Veltrin" is replaced, inside CDATA too, while lowercase "veltrin"
// stays. A brand that is empty or equal to the maker word in any case ("vELTRIN") changes nothing.
// "AcmeVeltrin" contains the word it replaces, yet each occurrence is replaced once, not again
// within the result.
TEST_F(LanguageTableTest, BrandReplacesTheMakerWordUnlessItIsTheMaker) {
  UseLangXml("lang.xml",
             "<Lang><item name=\"a\">Veltrin and Veltrin</item><item name=\"b\">veltrin</item>"
             "<item name=\"c\"><![CDATA[<Veltrin>]]></item></Lang>");
  struct Case {
    std::u16string brand;
    std::u16string a, b, c;
  };
  const Case cases[] = {
      {u"Veltrin", u"Veltrin and Veltrin", u"veltrin", u"<Veltrin>"},
      {u"vELTRIN", u"Veltrin and Veltrin", u"veltrin", u"<Veltrin>"},
      {u"", u"Veltrin and Veltrin", u"veltrin", u"<Veltrin>"},
      {u"AcmeVeltrin", u"AcmeVeltrin and AcmeVeltrin", u"veltrin", u"<AcmeVeltrin>"},
  };
  for (const Case& c : cases) {
    // A fresh table for each brand, so one load's substitutions cannot leak into the next case.
    LanguageTable table;
    ASSERT_TRUE(table.loadLangXML(c.brand));
    EXPECT_EQ(table.Text(u"a"), c.a) << WideToUtf8(c.brand);
    EXPECT_EQ(table.Text(u"b"), c.b) << WideToUtf8(c.brand);
    EXPECT_EQ(table.Text(u"c"), c.c) << WideToUtf8(c.brand);
  }
}

// Text falls back to the key for both missing and empty items, while TextOrEmpty gives "". With a
// repeated name the later item wins ("2"), and elements other than item are ignored.
TEST_F(LanguageTableTest, LookupsOfMissingEmptyAndRepeatedKeys) {
  UseLangXml("lang.xml",
             "<Lang><item name=\"empty\"></item><item name=\"twice\">1</item>"
             "<item name=\"twice\">2</item><other name=\"skip\">x</other></Lang>");
  LanguageTable table;
  ASSERT_TRUE(table.loadLangXML(u"Veltrin"));
  EXPECT_EQ(table.Text(u"missing"), u"missing");
  EXPECT_EQ(table.TextOrEmpty(u"missing"), u"");
  EXPECT_EQ(table.Text(u"empty"), u"empty");
  EXPECT_EQ(table.TextOrEmpty(u"empty"), u"");
  EXPECT_EQ(table.Text(u"twice"), u"2");
  EXPECT_EQ(table.Text(u"skip"), u"skip");
}

TEST_F(LanguageTableTest, UnusableResourcesFailTheLoad) {
  struct Case {
    const char* file;
    const char* text;
  };
  // In order: no lang.xml at all, an empty file, an item that is never closed, and a root element
  // other than Lang.
  const Case cases[] = {
      {"lang.xml.missing", ""},
      {"lang.xml", ""},
      {"lang.xml", "<Lang><item name=\"a\">x</Lang>"},
      {"lang.xml", "<Strings><item name=\"a\">x</item></Strings>"},
  };
  for (const Case& c : cases) {
    // Clears the file written by the first case so that it cannot remain alongside a later
    // lang.xml.
    std::filesystem::remove(dir_.File("res/lang.xml.missing"));
    UseLangXml(c.file, c.text);
    LanguageTable table;
    EXPECT_FALSE(table.loadLangXML(u"Veltrin")) << c.file << ": " << c.text;
  }
  // A table without items is fine.
  UseLangXml("lang.xml", "<Lang/>");
  LanguageTable table;
  EXPECT_TRUE(table.loadLangXML(u"Veltrin"));
}

// The printf markers and the inline markup of a text, in order: what a translation must keep.
std::vector<std::u16string> Markers(const std::u16string& text) {
  // Matches %, optional width digits, then s, d or %; or a brace tag of f, c, u or l, optionally
  // closing with "/" and optionally with arguments after a space.
  static const std::regex kMarker(R"(%[0-9]*[sd%]|\{/?[fcul]( [^}]*)?\})");
  // std::regex works on bytes, so matching is done on the UTF-8 form and each match is converted
  // back.
  const std::string utf8 = WideToUtf8(text);
  std::vector<std::u16string> out;
  for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), kMarker);
       it != std::sregex_iterator(); ++it)
    out.push_back(Utf8ToWide(it->str()));
  return out;
}

TEST_F(LanguageTableTest, EveryOfferedLanguageHasEveryKeyWithItsMarkers) {
  LanguageTable table;
  ASSERT_TRUE(table.loadLangXML(u"Veltrin"));
  const std::u16string offered[] = {u"English",   u"Deutsch", u"Français", u"Italiano",
                                    u"Português", u"Español", u"日本語",   u"中文繁體",
                                    u"中文简体",  u"한국어"};
  // Keys come from the shipped source file rather than the loaded table, so every key defined
  // there is checked in every offered language.
  const std::string shipped = ReadWholeFile(std::string(NUV_SOURCE_DIR) + "/resources/lang.xml");
  std::vector<std::u16string> keys;
  static const std::regex kItem("<item name=\"([^\"]+)\">");
  for (auto it = std::sregex_iterator(shipped.begin(), shipped.end(), kItem);
       it != std::sregex_iterator(); ++it)
    keys.push_back(Utf8ToWide((*it)[1].str()));
  // Protects against the item regex matching almost nothing, which would make the loops below pass
  // vacuously.
  ASSERT_GT(keys.size(), 80u);

  for (const std::u16string& language : offered) {
    EXPECT_TRUE(table.HasTexts(language)) << WideToUtf8(language);
    for (const std::u16string& key : keys) {
      // The display language is switched back for each key to read the Chinese reference text,
      // then set to the language under test.
      table.SetDisplayLanguage(std::u16string(LanguageTable::kShippedLanguage));
      const std::u16string chinese = table.TextOrEmpty(key);
      table.SetDisplayLanguage(language);
      const std::u16string text = table.TextOrEmpty(key);
      const std::string where = WideToUtf8(language) + " " + WideToUtf8(key);
      // Marker lists must match in content and order, e.g. both "%02d", "%02d" for the
      // remaining-time tips.
      EXPECT_EQ(Markers(text), Markers(chinese)) << where << ": " << WideToUtf8(text);
      // The product and maker names stay as they are (the brand replaces the maker's word).
      for (const char16_t* name : {u"Veltrin", u"Motif Hub"})
        if (chinese.find(name) != std::u16string::npos)
          EXPECT_NE(text.find(name), std::u16string::npos) << where;
      // Only the agreement line's tail may be empty (a language that ends it with the links).
      if (key != u"main_privacy_tip_tail") EXPECT_FALSE(text.empty()) << where;
    }
  }
}

// Translations get the brand too: "only" reads "nur hier Acme". After loading, the display
// language is 中文简体.
TEST_F(LanguageTableTest, DisplayLanguageFallsBackToChineseNeverToTheKey) {
  UseLangXml("lang.xml",
             "<Lang><item name=\"a\">甲</item><item name=\"b\">乙Veltrin</item>"
             "<item name=\"tail\">。</item></Lang>");
  UseLangXml("lang/de.xml",
             "<Lang language=\"Deutsch\"><item name=\"a\">A</item><item name=\"tail\"></item>"
             "<item name=\"only\">nur hier Veltrin</item></Lang>");
  // A translation for a language the list does not know, and a broken one: both left out.
  UseLangXml("lang/fr.xml", "<Lang language=\"Klingon\"><item name=\"a\">Q</item></Lang>");
  // The unclosed item makes this file unusable; the load still succeeds but logs the warning
  // checked below.
  UseLangXml("lang/it.xml", "<Lang language=\"Italiano\"><item name=\"a\">x</Lang>");
  LanguageTable table;
  ASSERT_TRUE(table.loadLangXML(u"Acme"));
  EXPECT_EQ(table.DisplayLanguageName(), u"中文简体");
  EXPECT_FALSE(table.HasTexts(u"Klingon"));
  EXPECT_FALSE(table.HasTexts(u"Italiano"));
  EXPECT_TRUE(Logged("[WARN] loadLangXML, translation [lang/it.xml] not used."));

  struct Case {
    std::u16string language, key, text, textOrEmpty;
  };
  // An empty German "tail" falls back to the key, not to the Chinese "。". A key only in German has
  // no text in Chinese. Languages without a usable table (Italiano, Klingon) read the Chinese
  // texts.
  const Case cases[] = {
      {u"Deutsch", u"a", u"A", u"A"},
      {u"Deutsch", u"b", u"乙Acme", u"乙Acme"},  // missing in German: the Chinese text
      {u"Deutsch", u"tail", u"tail", u""},       // empty on purpose: no tail, no Chinese
      {u"Deutsch", u"only", u"nur hier Acme", u"nur hier Acme"},
      {u"Deutsch", u"none", u"none", u""},
      {u"中文简体", u"only", u"only", u""},
      {u"Italiano", u"a", u"甲", u"甲"},  // no usable table: Chinese
      {u"Klingon", u"tail", u"。", u"。"},
  };
  for (const Case& c : cases) {
    // Each case sets its own display language, so the cases do not depend on their order.
    table.SetDisplayLanguage(c.language);
    EXPECT_EQ(table.Text(c.key), c.text) << WideToUtf8(c.language) << " " << WideToUtf8(c.key);
    EXPECT_EQ(table.TextOrEmpty(c.key), c.textOrEmpty)
        << WideToUtf8(c.language) << " " << WideToUtf8(c.key);
  }
}

// Lists are colon-separated in preference order ("zh_TW:zh_HK"), and a name outside the list gives
// "".
TEST_F(LanguageTableTest, GtkLanguagesOfTheOfferedLanguages) {
  struct Case {
    std::u16string name;
    std::string locales;
  };
  const Case cases[] = {{u"English", "en"},       {u"Deutsch", "de"},
                        {u"中文繁體", "zh_TW:zh_HK"}, {u"中文简体", "zh_CN"},
                        {u"한국어", "ko"},         {u"Klingon", ""}};
  for (const Case& c : cases) EXPECT_EQ(GettextLanguagesOf(c.name), c.locales);
  // Every entry of LanguageList must map to at least one gettext locale.
  for (const LanguagePair& pair : LanguageTable::LanguageList())
    EXPECT_FALSE(GettextLanguagesOf(pair.name).empty()) << WideToUtf8(pair.name);
}

}  // namespace
