/*
 * Builds the privacy box. InitWindow colours and fills the sentence's controls, splits off the
 * tail sentence's leading marks that may not start a line, measures every part, hands the widths
 * to ComputePrivacyBoxLayout and places the controls and buttons where it says. Each show and each
 * click is reported through the owner under the page name kPage; the agree and not-agree buttons
 * close the box, while the two links only open pages.
 */
#include "ui/dialogs/privacy_box_wnd.h"

#include <initializer_list>

#include "lang/language_table.h"
#include "log/simple_log.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/render/line_breaking.h"
#include "ui/dialogs/dialog_owner.h"
#include "ui/dialogs/privacy_box_layout.h"
#include "xml/utf.h"

namespace {

constexpr const char* kPage = "Privacy_Policy";
constexpr SkinUI::Color kTextColor = 0xFF3C3C3C;
constexpr int kButtonFont = 3;

// The single-line width of a control's text in its own font; 0 without the control.
int LineWidth(SkinUI::PaintManager& manager, const SkinUI::Control* control) {
  return control ? manager.MeasureText(control->GetFont(), control->GetText()).cx : 0;
}

void Place(SkinUI::Control* control, const UiRect& at) {
  if (control) control->SetFloatPos(ToRect(at));
}

}  // namespace

CPrivacyBoxWnd::CPrivacyBoxWnd(DialogOwner& owner, std::u16string title, std::u16string content,
                               std::u16string agreeText, std::u16string notAgreeText)
    : owner_(owner),
      title_(std::move(title)),
      content_(std::move(content)),
      agreeText_(std::move(agreeText)),
      notAgreeText_(std::move(notAgreeText)) {
  // Logs the four texts as given, before any window exists.
  NUV_LOG(3, "[INFO] wstrTitle = %s", WideToUtf8(title_).c_str());
  NUV_LOG(3, "[INFO] wstrContent = %s", WideToUtf8(content_).c_str());
  NUV_LOG(3, "[INFO] m_wstrBtnAgreeInstall = %s", WideToUtf8(agreeText_).c_str());
  NUV_LOG(3, "[INFO] m_wstrBtnNotAgree = %s", WideToUtf8(notAgreeText_).c_str());
}

void CPrivacyBoxWnd::InitWindow() {
  owner_.TrackEvent("pop_view", "page", kPage);

  auto* title = Find<SkinUI::Label>(u"lbl_title");
  auto* content = Find<SkinUI::Label>(u"lbl_content");
  auto* agree = Find<SkinUI::Button>(u"btn_agree_install");
  auto* notAgree = Find<SkinUI::Button>(u"btn_not_agree");
  auto* privacy = Find<SkinUI::Button>(u"box_btn_privacy");
  auto* andText = Find<SkinUI::Label>(u"box_lbl_and");
  auto* eula = Find<SkinUI::Button>(u"box_btn_eula");
  auto* tail = Find<SkinUI::Label>(u"box_lbl_tail");
  // Carries the marks the tail sentence opens with ("，"), which may not begin its line: they
  // close the licence link's line instead.
  auto* tailLead = Find<SkinUI::Label>(u"box_lbl_tail2");

  // Every part of the agreement sentence gets the same text colour; missing controls are skipped.
  const std::initializer_list<SkinUI::Control*> sentence = {content, privacy, andText,
                                                             eula,    tail,    tailLead};
  for (SkinUI::Control* c : sentence)
    if (c) c->SetTextColor(kTextColor);
  for (SkinUI::Button* b : {agree, notAgree})
    if (b) b->SetFont(kButtonFont);

  const LanguageTable& strings = owner_.Strings();
  if (title) title->SetText(title_);
  if (content) content->SetText(content_);
  if (agree) agree->SetText(agreeText_);
  if (notAgree) notAgree->SetText(notAgreeText_);
  // The link and joining texts come from the language table, not from the constructor.
  if (privacy) privacy->SetText(strings.Text(u"privacy_wnd_privacy"));
  if (andText) andText->SetText(strings.Text(u"privacy_wnd_and"));
  if (eula) eula->SetText(strings.Text(u"privacy_wnd_eula"));
  // A language without a tail sentence leaves it empty, and the tail goes away; its key must not
  // be shown in its place.
  const std::u16string tailText = strings.TextOrEmpty(u"privacy_wnd_tip_tail");
  size_t leadLength = 0;
  // Marks are split off only when a tailLead control exists; without it the whole tail text goes
  // to tail. Each leading character that may not start a line moves over, so a tail opening with
  // one such mark gives leadLength 1.
  while (tailLead && leadLength < tailText.size() && SkinUI::MayNotStartLine(tailText[leadLength]))
    ++leadLength;
  if (tail) tail->SetText(tailText.substr(leadLength));
  if (tailLead) {
    // The marks take the tail's font so they match its text; this must come before they are
    // measured below.
    tailLead->SetFont(tail ? tail->GetFont() : tailLead->GetFont());
    tailLead->SetText(tailText.substr(0, leadLength));
    tailLead->SetVisible(leadLength > 0);
  }

  SkinUI::PaintManager& m = Manager();
  PrivacyBoxWidths widths;
  widths.title = LineWidth(m, title);
  widths.content = LineWidth(m, content);
  widths.privacy = LineWidth(m, privacy);
  widths.andText = LineWidth(m, andText);
  widths.eula = LineWidth(m, eula);
  widths.tail = LineWidth(m, tail);
  // The licence link's line is centred with the marks that close it.
  const int leadWidth = leadLength > 0 ? LineWidth(m, tailLead) : 0;
  // The layout sizes the licence link together with its marks, and the link's rectangle is then
  // shrunk by their width so the marks start at its right edge: with marks 10 pixels wide, a link
  // given 90 pixels keeps 80.
  widths.eula += leadWidth;
  PrivacyBoxLayout layout = ComputePrivacyBoxLayout(widths);
  layout.eula.width -= leadWidth;

  Place(title, layout.title);
  Place(content, layout.content);
  Place(privacy, layout.privacy);
  Place(andText, layout.andText);
  Place(eula, layout.eula);
  // Without marks, tailLead was hidden above and keeps its skin place.
  if (leadLength > 0)
    Place(tailLead, {layout.eula.x + layout.eula.width, layout.eula.y, leadWidth + 2,
                     layout.eula.height});
  NUV_LOG(3, "[INFO] TitleLineNum = %d, agreeLineNum = %d,otherLineNum = %d, TailLineNum = %d",
          layout.titleLines, layout.agreeLines, layout.otherLines, layout.tailLines);
  // The tail is placed only when the layout says it is shown; otherwise it is hidden.
  if (tail) {
    if (layout.tailShown) {
      Place(tail, layout.tail);
      tail->SetAttribute(u"wordbreak", u"true");
      // Every other line of the sentence is centred; a ragged left tail would look torn off.
      tail->SetHAlign(SkinUI::HAlign::Center);
    } else {
      tail->SetVisible(false);
    }
  }
  ResizeClient(layout.box.width, layout.box.height);
  // The answer buttons get fixed positions from the layout after the window takes its computed
  // size.
  if (agree) agree->SetFixedXY({layout.agreeButton.x, layout.agreeButton.y});
  if (notAgree) notAgree->SetFixedXY({layout.notAgreeButton.x, layout.notAgreeButton.y});
}

void CPrivacyBoxWnd::Notify(SkinUI::Notification& n) {
  if (n.type != SkinUI::kNotifyClick || !n.sender) return;
  const std::u16string& name = n.sender->GetName();
  if (name == u"btn_agree_install") {
    owner_.TrackPopClick(kPage, "agree_to_install");
    Close(1);
  } else if (name == u"btn_not_agree") {
    owner_.TrackPopClick(kPage, "disagree");
    Close(2);
  } else if (name == u"box_btn_privacy") {
    // The links leave the box open; only the two answer buttons close it, with 1 or 2.
    OpenAgreement("privacy_policy", "PrivacyAgreementUrl", owner_.PrivacyAgreementUrl());
  } else if (name == u"box_btn_eula") {
    OpenAgreement("user_agreement", "UserAgreementUrl", owner_.UserAgreementUrl());
  }
}

void CPrivacyBoxWnd::OpenAgreement(const char* button, const char* urlName,
                                   const std::u16string& url) {
  owner_.TrackPopClick(kPage, button);
  NUV_LOG(3, "[INFO] %s = %s", urlName, WideToUtf8(url).c_str());
  // The click is tracked and the address logged even when it is empty; only a non-empty address is
  // opened.
  if (!url.empty()) owner_.OpenPage(url);
}
