// The message box as the user meets it: its buttons and their answers, a box that only its close
// button answers, the height that follows the content, its place over the owner, and its look.
#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "toolkit/messages.h"
#include "ui/dialogs/run_dialogs.h"
#include "xml/utf.h"

namespace {

using dialog_harness::DialogTest;
using T = MessageBoxType;
constexpr const char16_t* kBox = u"nuv_messagebox";

using MessageBoxTest = DialogTest;

TEST_F(MessageBoxTest, EachButtonAnswersWithItsCodeAndAnEmptyTitleTakesTheTypesTitle) {
  struct Case {
    T type;
    const char16_t* titleKey;  // shown for an empty title
    const char16_t* press;
    int answer;
  };
  const Case cases[] = {
      {T::kInformation, u"information", u"btn_ok", 1},
      {T::kWarning, u"warning", u"btn_cancel", 2},
      {T::kError, u"error", u"btn_close", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.press));
    const int answer = Answer(
        [&] { return RunMessageBox(*owner, c.type, u"", u"是否继续？", u"确定", u"取消", true); },
        [&] {
          EXPECT_EQ(ControlOf(kBox, u"lbl_title").text, strings.Text(c.titleKey));
          EXPECT_TRUE(ControlOf(kBox, u"btn_ok").shown);
          EXPECT_EQ(ControlOf(kBox, u"btn_ok").text, u"确定");
          EXPECT_TRUE(ControlOf(kBox, u"btn_cancel").shown);
          // Centred on its owner and, as asked, above the mask window.
          const dialog_harness::WindowState box = Window(kBox);
          EXPECT_TRUE(box.visible);
          EXPECT_TRUE(box.topmost);
          EXPECT_EQ(box.rect.left, kOwnerRect.left + (kOwnerRect.Width() - box.rect.Width()) / 2);
          EXPECT_EQ(box.rect.top, kOwnerRect.top + (kOwnerRect.Height() - box.rect.Height()) / 2);
          EXPECT_TRUE(host->Press(c.press, kBox));
        });
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(Window(kBox).exists);
  }
}

TEST_F(MessageBoxTest, WithoutButtonTextsOnlyTheCloseButtonAnswers) {
  // A plain box too: its close button would be hidden, and nothing could answer it.
  for (T type : {T::kWarning, T::kPlain}) {
    SCOPED_TRACE(static_cast<int>(type));
    const int answer =
        Answer([&] { return RunMessageBox(*owner, type, u"标题", u"下载失败", u"", u"", false); },
               [&] {
                 EXPECT_FALSE(Window(kBox).topmost);
                 EXPECT_FALSE(ControlOf(kBox, u"btn_ok").shown);
                 EXPECT_FALSE(ControlOf(kBox, u"btn_cancel").shown);
                 EXPECT_FALSE(host->Press(u"btn_ok", kBox));
                 // Neither Enter nor Escape answers, not even with the close button focused.
                 EXPECT_TRUE(host->Key(SkinUI::kVkTab, 0, kBox));
                 EXPECT_TRUE(host->Key(SkinUI::kVkReturn, 0, kBox));
                 EXPECT_TRUE(host->Key(SkinUI::kVkEscape, 0, kBox));
                 EXPECT_TRUE(Window(kBox).exists);
                 EXPECT_TRUE(host->Press(u"btn_close", kBox));
               });
    EXPECT_EQ(answer, 8);
  }
}

TEST_F(MessageBoxTest, TheWindowManagersCloseAnswersLikeTheCloseButton) {
  const int answer =
      Answer([&] { return RunMessageBox(*owner, T::kPlain, u"t", u"c", u"继续", u"放弃", false); },
             [&] { EXPECT_TRUE(host->Key(SkinUI::kVkF4, SkinUI::kModAlt, kBox)); });
  EXPECT_EQ(answer, 8);
}

TEST_F(MessageBoxTest, ALongContentGrowsTheBoxAndAShortOneKeeps248) {
  const std::u16string longContent =
      u"安装包下载失败。请检查网络连接是否正常，或者稍后重试。如果问题仍然存在，"
      u"您可以通过浏览器下载完整安装包并手动安装，我们将尽快为您解决问题。"
      u"您也可以联系客服获取帮助。";
  struct Case {
    std::u16string content;
    std::u16string okText;
    bool grows;
  };
  for (const Case& c : {Case{u"安装完成", u"", false}, Case{longContent, u"重新下载", true}}) {
    SCOPED_TRACE(c.grows);
    dialog_harness::ControlState content, ok;
    dialog_harness::WindowState box;
    const int answer = Answer(
        [&] { return RunMessageBox(*owner, T::kWarning, u"", c.content, c.okText, u"", false); },
        [&] {
          box = Window(kBox);
          content = ControlOf(kBox, u"edit_content");
          ok = ControlOf(kBox, u"btn_ok");
          Photo(kBox, c.grows ? "message_box_long_content" : "message_box_short_content");
          EXPECT_TRUE(host->Press(c.grows ? u"btn_ok" : u"btn_close", kBox));
        });
    EXPECT_EQ(answer, c.grows ? 1 : 8);
    EXPECT_EQ(box.rect.Width(), 248);
    if (c.grows) {
      EXPECT_GT(box.rect.Height(), 248);
      EXPECT_GT(content.pos.Height(), 100);
      // The text never runs under the button, and the button stays inside the box.
      EXPECT_GE(ok.pos.top, content.pos.bottom);
      EXPECT_LE(ok.pos.bottom, box.rect.Height());
    } else {
      EXPECT_EQ(box.rect.Height(), 248);
    }
  }
}

TEST_F(MessageBoxTest, APlainBoxCentresItsTitleAndHidesItsCloseButton) {
  // The close-time offer of the product's value: a plain box with both buttons.
  const int answer = Answer(
      [&] {
        return RunMessageBox(*owner, T::kPlain, u"确定要放弃安装 Capturo 吗？",
                             u"Capturo 支持区域截图、长截图和屏幕录制，一键分享给好友。",
                             strings.Text(u"continue_to_install"), strings.Text(u"give_up"), true);
      },
      [&] {
        const dialog_harness::ControlState title = ControlOf(kBox, u"lbl_title");
        const dialog_harness::ControlState content = ControlOf(kBox, u"edit_content");
        EXPECT_EQ(title.pos.left, 0);
        EXPECT_EQ(title.pos.top, 40);
        EXPECT_EQ(title.pos.Width(), 248);
        EXPECT_GE(content.pos.top, title.pos.bottom + 20);
        EXPECT_FALSE(ControlOf(kBox, u"btn_close").shown);
        Photo(kBox, "message_box_plain");
        EXPECT_TRUE(host->Press(u"btn_cancel", kBox));
      });
  EXPECT_EQ(answer, 2);
}

}  // namespace
