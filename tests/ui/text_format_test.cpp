// Language texts filled as printf formats, and the install folders the installers can be given.
#include <gtest/gtest.h>

#include "ui/install_folder_text.h"
#include "ui/text_format.h"

namespace {

TEST(TextFormatTest, FillsTheSpecifiersInOrderAndNeverReadsMissingArguments) {
  struct Case {
    std::u16string format;
    std::vector<TextArg> args;
    size_t buffer;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%s正在安装，已完成%d%s", {u"Capturo", int64_t{42}, u"%"}, 128, u"Capturo正在安装，已完成42%"},
      {u"剩余%02d分%02d秒", {int64_t{3}, int64_t{7}}, 128, u"剩余03分07秒"},
      {u"%02d:%02d", {int64_t{-5}, int64_t{123}}, 128, u"-5:123"},
      {u"%s and %s", {u"one"}, 128, u"one and "},          // a missing argument stays empty
      {u"%d", {u"text"}, 128, u""},                         // the wrong kind is not read
      {u"100%% done %q", {}, 128, u"100% done %q"},         // unknown specifiers are copied
      {u"%s is running", {u"App.exe"}, 8, u"App.exe"},      // cut to the buffer
      {u"trailing %", {}, 128, u"trailing %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
    EXPECT_EQ(FormatLanguageText(c.format, c.args, c.buffer), c.expected);
  }
}

TEST(InstallFolderTextTest, OnlyFullPathsTheSwitchesCanCarryAreAccepted) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"/opt/Veltrin/", true},
      {u"/home/user/My Apps", true},
      {u"/opt/汉字/", true},
      {u"", false},
      {u"relative/folder", false},
      {u"/opt/\"quoted\"", false},
      {u"/opt/line\nbreak", false},
      {u"/opt/tab\there", false},
      {u"/" + std::u16string(kMaxInstallFolderLength, u'a'), false},
      {u"/" + std::u16string(kMaxInstallFolderLength - 1, u'a'), true},
  };
  for (const auto& [folder, ok] : cases) EXPECT_EQ(IsCarryableInstallFolder(folder), ok);
  EXPECT_EQ(TrimWhiteSpace(u"  /opt/x \t\n"), u"/opt/x");
  EXPECT_EQ(TrimWhiteSpace(u" \t "), u"");
}

}  // namespace
