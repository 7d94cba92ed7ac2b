// The mask window over the download page: its place and size over the main window, the
// minimise button that reaches the main window, the tip strip that its close button or 15
// seconds take away, and the pair moving together.
#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "toolkit/window/message_loop.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/window_messages.h"

namespace {

using dialog_harness::DialogTest;
constexpr const char16_t* kMask = u"nuv_mask";

class MaskTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    OnUi([&] {
      ASSERT_NE(mask.CreateOver(*ownerWindow), 0u);
      ownerWindow->mask = &mask;
      mask.ShowWindow(true, false);
    });
  }
  void TearDown() override {
    OnUi([&] {
      ownerWindow->mask = nullptr;
      mask.Destroy();
    });
    DialogTest::TearDown();
  }
  bool TipShown() {
    return ControlOf(kMask, u"lbl_tips").shown && ControlOf(kMask, u"lbl_tips_bkg").shown &&
           ControlOf(kMask, u"btn_close_tip").shown;
  }
  bool TipHidden() {
    return !ControlOf(kMask, u"lbl_tips").shown && !ControlOf(kMask, u"lbl_tips_bkg").shown &&
           !ControlOf(kMask, u"btn_close_tip").shown;
  }
  CMaskWnd mask;
};

TEST_F(MaskTest, CoversTheOwnersTopWithTheMinimiseButtonOnly) {
  const dialog_harness::WindowState state = Window(kMask);
  EXPECT_EQ(state.rect, SkinUI::Rect::FromXYWH(kOwnerRect.left, kOwnerRect.top, 640, 300));
  EXPECT_EQ(ControlOf(kMask, u"btn_minimal").pos, SkinUI::Rect::FromXYWH(568, 4, 24, 24));
  EXPECT_FALSE(ControlOf(kMask, u"btn_close").shown);
  EXPECT_TRUE(TipHidden());

  ASSERT_TRUE(host->Press(u"btn_minimal", kMask));
  EXPECT_EQ(ownerWindow->CustomMessages(), std::vector<uint32_t>{WM_MASK_MINIMIZE});
  // Enter and Escape are the owner's business, never the overlay's.
  EXPECT_TRUE(host->Key(SkinUI::kVkEscape, 0, kMask));
  EXPECT_TRUE(host->Key(SkinUI::kVkF4, SkinUI::kModAlt, kMask));
  EXPECT_TRUE(Window(kMask).exists);
}

TEST_F(MaskTest, ATipGoesWithItsCloseButtonOrAfter15Seconds) {
  OnUi([&] { mask.PopRedeemTips(u"领取失败：该邮箱已领取过会员，请更换邮箱后重试"); });
  EXPECT_TRUE(TipShown());
  EXPECT_EQ(ControlOf(kMask, u"lbl_tips").text, u"领取失败：该邮箱已领取过会员，请更换邮箱后重试");
  Photo(kMask, "mask_with_tip");
  ASSERT_TRUE(host->Press(u"btn_close_tip", kMask));
  EXPECT_TRUE(TipHidden());

  OnUi([] { SkinUI::MessageLoop::Current().UseManualClock(); });
  OnUi([&] { mask.PopRedeemTips(u"领取成功"); });
  OnUi([] { SkinUI::MessageLoop::Current().AdvanceTime(std::chrono::milliseconds(14999)); });
  EXPECT_TRUE(TipShown());
  OnUi([] { SkinUI::MessageLoop::Current().AdvanceTime(std::chrono::milliseconds(1)); });
  EXPECT_TRUE(TipHidden());
  // Stopped: it does not come back to hide the next tip early.
  OnUi([&] { mask.ShowRedeemTip(true); });
  OnUi([] { SkinUI::MessageLoop::Current().AdvanceTime(std::chrono::milliseconds(30000)); });
  EXPECT_TRUE(TipShown());
}

TEST_F(MaskTest, DraggingEitherWindowMovesBoth) {
  // The mask's background drags it, and the owner follows.
  ASSERT_TRUE(host->Drag({300, 200}, 40, -20, kMask));
  const SkinUI::Rect moved = Window(kMask).rect;
  EXPECT_EQ(moved.left, kOwnerRect.left + 40);
  EXPECT_EQ(moved.top, kOwnerRect.top - 20);
  EXPECT_EQ(Window(u"NUV").rect.left, moved.left);
  EXPECT_EQ(Window(u"NUV").rect.top, moved.top);
  EXPECT_EQ(Window(u"NUV").rect.Width(), kOwnerRect.Width());

  // The owner moved on its own: the mask follows, and keeps its size.
  OnUi([&] { ownerWindow->MoveWindow(10, 30); });
  EXPECT_EQ(Window(kMask).rect, SkinUI::Rect::FromXYWH(10, 30, 640, 300));
}

}  // namespace
