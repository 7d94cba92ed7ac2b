// The redeem box as the user meets it: the address check with its complaints and the hint that
// comes back on the next try, the address handed to the owner, giving up, and the privacy
// question when the agreement box is not ticked.
#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "ui/dialogs/run_dialogs.h"
#include "xml/utf.h"

namespace {

using dialog_harness::DialogTest;
using Calls = std::vector<std::string>;
// Window name that every Press, Type and ControlOf call in these tests uses to find the redeem
// box.
constexpr const char16_t* kBox = u"nuv_redeembox";
constexpr const char16_t* kContent = u"现在完成安装，即可免费领取 7 天会员，请输入您的邮箱地址";

using RedeemBoxTest = DialogTest;

TEST_F(RedeemBoxTest, TheAddressIsCheckedBeforeItReachesTheOwner) {
  // With the 12-byte "@example.com", 38 letters give exactly 50 bytes and are accepted, while 39
  // give 51 and draw the length complaint, so the limit is inclusive.
  const std::string fifty = std::string(38, 'a') + "@example.com";     // 50 bytes
  const std::string fiftyOne = std::string(39, 'a') + "@example.com";  // 51 bytes
  struct Case {
    std::string typed;
    const char16_t* complaint;  // key of the error tip; null: accepted
  };
  // Rows go from empty, through too long, to malformed addresses: a domain with no dot, a dot in
  // the local part and non-ASCII letters are all refused. Underscores, hyphens and a domain with
  // several parts are accepted.
  const Case cases[] = {
      {"", u"please_input_email"},
      {fiftyOne, u"email_long_than_50"},
      {"user@example", u"please_input_correct_email"},
      {"first.last@example.com", u"please_input_correct_email"},
      {"用户@example.com", u"please_input_correct_email"},
      {fifty, nullptr},
      {"user_1-x@mail.example.com.cn", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared per row so that the owner checks below see only this row's calls.
    owner->ClearCalls();
    dialog_harness::ControlState error, hint, hintAgain, errorAgain;
    const int answer = Answer([&] { return RunRedeemBox(*owner, kContent, false); },
                              [&] {
                                ASSERT_TRUE(host->Press(u"edit_email", kBox));
                                ASSERT_TRUE(host->Type(Utf8ToWide(c.typed), kBox));
                                ASSERT_TRUE(host->Press(u"btn_ok", kBox));
                                // An accepted address closes the box, so the script has nothing
                                // left to press.
                                if (!c.complaint) return;
                                // Snapshots are taken right after OK, before pressing the field
                                // again changes which label is shown.
                                error = ControlOf(kBox, u"lbl_error_tip");
                                hint = ControlOf(kBox, u"lbl_tip");
                                // Back in the field: the hint replaces the complaint.
                                ASSERT_TRUE(host->Press(u"edit_email", kBox));
                                errorAgain = ControlOf(kBox, u"lbl_error_tip");
                                hintAgain = ControlOf(kBox, u"lbl_tip");
                                // Cancelling ends the box, so the next row starts without a box
                                // left open.
                                ASSERT_TRUE(host->Press(u"btn_cancel", kBox));
                              });
    if (c.complaint) {
      // The answer is 2 because the cancel button closed the box, not because of the complaint.
      EXPECT_EQ(answer, 2);
      EXPECT_TRUE(error.shown);
      EXPECT_EQ(error.text, strings.Text(c.complaint));
      EXPECT_FALSE(hint.shown);
      EXPECT_FALSE(errorAgain.shown);
      EXPECT_TRUE(hintAgain.shown);
      // A refused address never reaches the owner, even when the box is then given up.
      EXPECT_TRUE(owner->Calls().empty());
    } else {
      EXPECT_EQ(answer, 1);
      // The owner gets the typed address unchanged, after an "email " prefix.
      EXPECT_EQ(owner->Calls(), Calls{"email " + c.typed});
    }
  }
}

TEST_F(RedeemBoxTest, ItShowsItsTextsAndTheCloseOfTheWindowManagerGivesUp) {
  dialog_harness::WindowState box;
  const int answer =
      Answer([&] { return RunRedeemBox(*owner, kContent, true); },
             [&] {
               box = Window(kBox);
               EXPECT_EQ(ControlOf(kBox, u"lbl_content").text, kContent);
               EXPECT_EQ(ControlOf(kBox, u"btn_ok").text, strings.Text(u"continue_to_install"));
               EXPECT_EQ(ControlOf(kBox, u"btn_cancel").text, strings.Text(u"give_up"));
               EXPECT_EQ(ControlOf(kBox, u"lbl_tip").text, strings.Text(u"redeem_tip"));
               // The box's own close button is hidden, so Alt+F4 below is the window manager's
               // close.
               EXPECT_FALSE(ControlOf(kBox, u"btn_close").shown);
               // Enter in the field must not send the address.
               EXPECT_TRUE(host->Press(u"edit_email", kBox));
               EXPECT_TRUE(host->Type(u"user@example.com", kBox));
               // Return with no modifier, pressed while the field has focus.
               EXPECT_TRUE(host->Key(SkinUI::kVkReturn, 0, kBox));
               EXPECT_TRUE(Window(kBox).exists);
               Photo(kBox, "redeem_box");
               EXPECT_TRUE(host->Key(SkinUI::kVkF4, SkinUI::kModAlt, kBox));
             });
  // The window state was captured inside the script, while the box was still open.
  EXPECT_TRUE(box.topmost);
  EXPECT_EQ(box.rect.Width(), 288);
  EXPECT_EQ(box.rect.Height(), 344);
  // The window manager's close answers 8, which is distinct from the 2 that btn_cancel gives.
  EXPECT_EQ(answer, 8);
  EXPECT_TRUE(owner->Calls().empty());
}

TEST_F(RedeemBoxTest, AnUntickedAgreementAsksThePrivacyQuestionInItsPlace) {
  // With the agreement unticked, OK asks the privacy question before handing the address to the
  // owner.
  owner->agreementChecked = false;
  struct Case {
    const char16_t* press;
    int answer;
    Calls calls;
  };
  // The owner records the event and the click first, then the privacy box's answer; the address
  // follows only after agreeing.
  const Case cases[] = {
      {u"btn_not_agree",
       2,
       {"event pop_view page=Privacy_Policy", "click Privacy_Policy disagree", "privacy box 2"}},
      {u"btn_agree_install",
       1,
       {"event pop_view page=Privacy_Policy", "click Privacy_Policy agree_to_install",
        "privacy box 1", "email user@example.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    owner->ClearCalls();
    // Starts as true so that the check below fails if the script stops before it reads the box's
    // visibility.
    bool redeemShownDuringQuestion = true;
    const int answer = Answer([&] { return RunRedeemBox(*owner, kContent, false); },
                              [&] {
                                ASSERT_TRUE(host->Press(u"edit_email", kBox));
                                ASSERT_TRUE(host->Type(u"user@example.com", kBox));
                                ASSERT_TRUE(host->Press(u"btn_ok", kBox));
                                ASSERT_TRUE(Window(u"nuv_privacybox").visible);
                                // The redeem box must be hidden while the privacy question is up.
                                redeemShownDuringQuestion = Window(kBox).visible;
                                ASSERT_TRUE(host->Press(c.press, u"nuv_privacybox"));
                              });
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(redeemShownDuringQuestion);
    EXPECT_EQ(owner->Calls(), c.calls);
  }
}

}  // namespace
