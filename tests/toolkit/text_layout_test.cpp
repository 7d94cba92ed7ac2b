// Wrapped text keeps the alignment its control asks for: a centred multi-line edit (the message
// box's content) lays every line out in the middle of its width, with the caret where the
// glyphs are.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "toolkit/render/line_breaking.h"
#include "toolkit/render/text_renderer.h"
#include "toolkit/skin/rich_text.h"
#include "toolkit/skin/font_table.h"
#include "xml/utf.h"

namespace {

using namespace SkinUI;

// A font table whose font 1 is the skins' face at that size.
FontTable SkinFace(int size) {
  FontTable fonts;
  FontInfo font;
  font.face = u"思源黑体";
  font.size = size;
  fonts.Add(1, font, true);
  return fonts;
}

TEST(TextLayoutTest, WrappedLinesFollowTheAlignment) {
  const FontTable fonts = SkinFace(12);
  const int width = 200;
  const std::u16string text = u"安装完成";
  const TextLayout left(fonts, 1, text, width, HAlign::Left);
  const TextLayout centre(fonts, 1, text, width, HAlign::Center);
  const TextLayout right(fonts, 1, text, width, HAlign::Right);
  const int textWidth = left.CaretRect(text.size()).left;
  ASSERT_GT(textWidth, 0);
  EXPECT_EQ(left.CaretRect(0).left, 0);
  EXPECT_NEAR(centre.CaretRect(0).left, (width - textWidth) / 2, 1);
  EXPECT_NEAR(right.CaretRect(0).left, width - textWidth, 1);
  // One line: the alignment is the caller's business (it places the line itself).
  EXPECT_EQ(TextLayout(fonts, 1, text, 0, HAlign::Center).CaretRect(0).left, 0);
}

}  // namespace

namespace {

// Texts measure the same whatever was drawn before, and at whatever scale: layouts are computed
// from measured widths, and a window on a scale-2 display must lay out as on scale 1.
TEST(TextLayoutTest, DrawingAtScaleTwoChangesNoMeasurement) {
  const SkinUI::FontTable fonts = SkinFace(13);
  const std::u16string texts[] = {u"安装即表示您同意", u"《隐私政策》", u"Download 42% /opt/Veltrin"};
  std::vector<SkinUI::Size> before;
  for (const std::u16string& t : texts) before.push_back(SkinUI::MeasureText(fonts, 1, t, 0, false));

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 200);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 2, 2);
  SkinUI::TextLayout edit(fonts, 1, texts[0], 0);
  edit.Draw(cr, {0, 0}, 0xFF000000, 0, 0, 0, 0);
  SkinUI::TextStyle style;
  style.font = 1;
  SkinUI::DrawText(cr, fonts, {0, 50, 400, 80}, texts[1], style);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  for (size_t i = 0; i < std::size(texts); ++i) {
    const SkinUI::Size after = SkinUI::MeasureText(fonts, 1, texts[i], 0, false);
    EXPECT_EQ(after.cx, before[i].cx) << i;
    EXPECT_EQ(after.cy, before[i].cy) << i;
    EXPECT_EQ(SkinUI::TextLayout(fonts, 1, texts[i], 0).GetSize().cx, before[i].cx) << i;
  }
}

}  // namespace

namespace {

// Every text of the shipped language tables (every language), without markup.
std::vector<std::u16string> LanguageTexts() {
  std::vector<std::string> files = {NUV_SOURCE_DIR "/resources/lang.xml"};
  const std::filesystem::path more(NUV_SOURCE_DIR "/resources/lang");
  if (std::filesystem::is_directory(more))
    for (const auto& entry : std::filesystem::directory_iterator(more))
      if (entry.path().extension() == ".xml") files.push_back(entry.path().string());
  std::vector<std::u16string> texts;
  const std::regex item("<item name=\"[^\"]*\">([^<]*)</item>");
  for (const std::string& file : files) {
    std::ifstream in(file);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item);
         it != std::sregex_iterator(); ++it)
      texts.push_back(SkinUI::ParseRichText(Utf8ToWide((*it)[1].str())).text);
  }
  return texts;
}

// Wrapped at any width, the language table's texts keep the East Asian rules: no line begins
// with a closing mark, none ends with an opening one, and no paragraph leaves a single
// character alone on its last line ("务。").
TEST(TextLayoutTest, WrappedTextsKeepTheEastAsianLineBreakingRules) {
  const SkinUI::FontTable fonts = SkinFace(14);
  const std::vector<std::u16string> texts = LanguageTexts();
  ASSERT_GT(texts.size(), 50u);
  // The agreement box's tail as it was shown whole, and a text that only fits a comma too late.
  const std::u16string extra[] = {u"，以便我们为您提供更好的服务。",
                                  u"磁盘没有足够的空间，请释放出更多空间并重试（或更改安装位置）。"};
  std::vector<std::u16string> all(texts);
  all.insert(all.end(), std::begin(extra), std::end(extra));
  int wrapped = 0;
  for (const std::u16string& text : all) {
    for (int width : {120, 150, 200, 240}) {
      const std::vector<std::u16string> lines = SkinUI::WrappedLines(fonts, 1, text, width);
      if (lines.size() < 2) continue;
      ++wrapped;
      const std::string where = WideToUtf8(text) + " at " + std::to_string(width);
      for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_FALSE(lines[i].empty()) << where;
        if (i > 0) {
          EXPECT_FALSE(SkinUI::MayNotStartLine(lines[i].front())) << where;
        }
        // (A closing "“" in German ends its word before a space: that line ends in the space.)
        if (i + 1 < lines.size()) {
          EXPECT_FALSE(SkinUI::MayNotEndLine(lines[i].back())) << where;
        }
      }
      EXPECT_FALSE(SkinUI::IsOrphanLine(lines.back())) << where << ": " << WideToUtf8(lines.back());
    }
  }
  EXPECT_GT(wrapped, 100);
}

}  // namespace
