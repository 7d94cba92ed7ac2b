// The privacy box as the user meets it: its two answers with their events, the two agreement
// links that open the session's pages and leave the box up, and a layout whose pieces neither
// overlap nor leave the box.
#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "ui/dialogs/run_dialogs.h"
#include "xml/utf.h"

namespace {

using dialog_harness::ControlState;
using dialog_harness::DialogTest;
using Calls = std::vector<std::string>;
// Window name used to find the privacy box and its controls in the harness.
constexpr const char16_t* kBox = u"nuv_privacybox";

using PrivacyBoxTest = DialogTest;

// Two rectangles overlap when their intersection is not empty.
bool Overlap(const SkinUI::Rect& a, const SkinUI::Rect& b) {
  return !a.Intersect(b).IsEmpty();
}

TEST_F(PrivacyBoxTest, AgreeAndNotAgreeAnswerWithTheirEvents) {
  struct Case {
    const char16_t* press;
    int answer;
    const char* button;
  };
  for (const Case& c :
       {Case{u"btn_agree_install", 1, "agree_to_install"}, Case{u"btn_not_agree", 2, "disagree"}}) {
    SCOPED_TRACE(c.button);
    // Calls are cleared per case, so each case sees exactly the box's event for its own run, then
    // its own click.
    owner->ClearCalls();
    const int answer = Answer([&] { return RunPrivacyBox(*owner, true); },
                              [&] {
                                EXPECT_TRUE(Window(kBox).topmost);
                                EXPECT_TRUE(host->Press(c.press, kBox));
                              });
    EXPECT_EQ(answer, c.answer);
    // Showing the box records the pop_view event first. The pressed button adds one click, named
    // after the button.
    EXPECT_EQ(owner->Calls(), (Calls{"event pop_view page=Privacy_Policy",
                                     std::string("click Privacy_Policy ") + c.button}));
  }
}

TEST_F(PrivacyBoxTest, TheLinksOpenTheSessionsPagesAndTheBoxStays) {
  // Only the privacy address is set here, so the eula click is counted but opens nothing. The
  // second run sets userUrl to show that it then opens.
  owner->privacyUrl = u"https://capturo.example/privacy";
  const int answer = Answer([&] { return RunPrivacyBox(*owner, false); },
                            [&] {
                              EXPECT_TRUE(host->Press(u"box_btn_privacy", kBox));
                              // No licence page configured: the click is counted, nothing opens.
                              EXPECT_TRUE(host->Press(u"box_btn_eula", kBox));
                              EXPECT_TRUE(Window(kBox).exists);
                              EXPECT_TRUE(host->Press(u"btn_not_agree", kBox));
                            });
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(owner->Calls(),
            (Calls{"event pop_view page=Privacy_Policy", "click Privacy_Policy privacy_policy",
                   "open https://capturo.example/privacy", "click Privacy_Policy user_agreement",
                   "click Privacy_Policy disagree"}));

  owner->ClearCalls();
  owner->userUrl = u"https://capturo.example/eula";
  Answer([&] { return RunPrivacyBox(*owner, false); },
         [&] {
           EXPECT_TRUE(host->Press(u"box_btn_eula", kBox));
           EXPECT_TRUE(host->Press(u"btn_agree_install", kBox));
         });
  // Index 2 follows the pop_view event and the eula click, so the open comes right after its
  // click.
  EXPECT_EQ(owner->Calls()[2], "open https://capturo.example/eula");
}

TEST_F(PrivacyBoxTest, TheSentenceAndButtonsFitTheBoxWithoutOverlapping) {
  std::map<std::u16string, ControlState> shown;
  dialog_harness::WindowState box;
  Answer([&] { return RunPrivacyBox(*owner, false); },
         [&] {
           box = Window(kBox);
           for (const char16_t* name :
                {u"lbl_title", u"lbl_content", u"box_btn_privacy", u"box_lbl_and", u"box_btn_eula",
                 u"box_lbl_tail", u"btn_agree_install", u"btn_not_agree"})
             shown[name] = ControlOf(kBox, name);
           Photo(kBox, "privacy_box");
           EXPECT_TRUE(host->Press(u"btn_agree_install", kBox));
         });
  EXPECT_EQ(box.rect.Width(), 248);
  EXPECT_EQ(shown[u"lbl_title"].text, strings.Text(u"privacy_wnd_title"));
  EXPECT_EQ(shown[u"box_btn_eula"].text, strings.Text(u"privacy_wnd_eula"));
  EXPECT_EQ(shown[u"btn_agree_install"].text, strings.Text(u"privacy_wnd_agree_install"));
  // Control positions are compared against a rectangle at the origin, so they are relative to the
  // box's client area.
  const SkinUI::Rect client{0, 0, box.rect.Width(), box.rect.Height()};
  for (const auto& [name, a] : shown) {
    SCOPED_TRACE(WideToUtf8(name));
    ASSERT_TRUE(a.shown);
    // A piece lies wholly inside the box when cutting it to the client area leaves it unchanged.
    EXPECT_EQ(a.pos.Intersect(client), a.pos);
    for (const auto& [other, b] : shown) {
      // Names are compared so each unordered pair is checked once and no piece is compared with
      // itself.
      if (other >= name) continue;  // each pair once
      EXPECT_FALSE(Overlap(a.pos, b.pos)) << WideToUtf8(other);
    }
  }
}

}  // namespace
