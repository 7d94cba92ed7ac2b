// Wrapped text keeps the alignment its control asks for: a centred multi-line edit (the message
// box's content) lays every line out in the middle of its width, with the caret where the
// glyphs are.
#include <gtest/gtest.h>

#include "toolkit/render/text_renderer.h"
#include "toolkit/skin/font_table.h"

namespace {

using namespace SkinUI;

TEST(TextLayoutTest, WrappedLinesFollowTheAlignment) {
  FontTable fonts;
  FontInfo font;
  font.face = u"思源黑体";
  font.size = 12;
  fonts.Add(1, font, true);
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
