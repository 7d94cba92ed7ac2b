/*
 * Runs the redeem box. InitWindow fills its texts and keeps the e-mail edit and the two tip
 * labels. Notify swaps the error tip and the hint and routes the buttons. Submit checks the
 * address, may run the privacy question through the owner, and stores the address before answering
 * 1.
 */
#include "ui/dialogs/redeem_box_wnd.h"

#include "log/simple_log.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/label.h"
#include "ui/dialogs/dialog_owner.h"
#include "ui/dialogs/redeem_email.h"
#include "xml/utf.h"

CRedeemBoxWnd::CRedeemBoxWnd(DialogOwner& owner, std::u16string title, std::u16string content,
                             std::u16string okText, std::u16string cancelText)
    : owner_(owner),
      title_(std::move(title)),
      content_(std::move(content)),
      okText_(std::move(okText)),
      cancelText_(std::move(cancelText)) {
  NUV_LOG(3, "[INFO] wstrTitle = %s", WideToUtf8(title_).c_str());
  NUV_LOG(3, "[INFO] wstrContent = %s", WideToUtf8(content_).c_str());
  NUV_LOG(3, "[INFO] wstrBtnOk = %s", WideToUtf8(okText_).c_str());
  NUV_LOG(3, "[INFO] wstrBtnCancel = %s", WideToUtf8(cancelText_).c_str());
}

// Logs the five texts, then keeps them; InitWindow reads them, so this has to come before the
// window is made.
void CRedeemBoxWnd::SetMessages(RedeemBoxMessages messages) {
  NUV_LOG(3, "[INFO] inputEmail = %s", WideToUtf8(messages.emptyAddress).c_str());
  NUV_LOG(3, "[INFO] inputCorrectEmail = %s", WideToUtf8(messages.wrongAddress).c_str());
  NUV_LOG(3, "[INFO] lessThanFifty = %s", WideToUtf8(messages.tooLong).c_str());
  NUV_LOG(3, "[INFO] emailAddress = %s", WideToUtf8(messages.addressPrompt).c_str());
  NUV_LOG(3, "[INFO] tip = %s", WideToUtf8(messages.hint).c_str());
  messages_ = std::move(messages);
}

void CRedeemBoxWnd::InitWindow() {
  email_ = Find<SkinUI::Edit>(u"edit_email");
  errorTip_ = Find<SkinUI::Label>(u"lbl_error_tip");
  hint_ = Find<SkinUI::Label>(u"lbl_tip");
  if (auto* content = Find<SkinUI::Label>(u"lbl_content")) content->SetText(content_);
  if (auto* ok = Find<SkinUI::Button>(u"btn_ok")) ok->SetText(okText_);
  if (auto* cancel = Find<SkinUI::Button>(u"btn_cancel")) cancel->SetText(cancelText_);
  // Without SetMessages, the edit's placeholder and the hint keep the skin's texts.
  if (messages_) {
    if (email_) email_->SetPlaceholder(messages_->addressPrompt);
    if (hint_) {
      hint_->SetText(messages_->hint);
      hint_->SetHAlign(SkinUI::HAlign::Left);
    }
  }
}

void CRedeemBoxWnd::Notify(SkinUI::Notification& n) {
  if (!n.sender) return;
  // Only focus on the e-mail edit matters here; other focus changes fall through and are dropped
  // as non-clicks.
  if (n.type == SkinUI::kNotifySetFocus && n.sender == email_) {
    // Typing again: the hint comes back in place of the last complaint.
    if (errorTip_) errorTip_->SetVisible(false);
    if (hint_) hint_->SetVisible(true);
    return;
  }
  if (n.type != SkinUI::kNotifyClick) return;
  const std::u16string& name = n.sender->GetName();
  if (name == u"btn_ok") {
    Submit();
  } else if (name == u"btn_cancel") {
    Close(2);
  } else if (name == u"btn_close") {
    Close(kClosedResult);
  }
}

void CRedeemBoxWnd::Submit() {
  // The address is checked in its UTF-8 form; with no edit control it is empty.
  const std::string address = email_ ? WideToUtf8(email_->GetText()) : std::string();
  // Without SetMessages, each complaint is shown with an empty text.
  const RedeemBoxMessages texts = messages_.value_or(RedeemBoxMessages{});
  switch (CheckRedeemEmail(address)) {
    case RedeemEmailCheck::kEmpty:
      return ShowError(texts.emptyAddress);
    case RedeemEmailCheck::kTooLong:
      return ShowError(texts.tooLong);
    case RedeemEmailCheck::kMalformed:
      return ShowError(texts.wrongAddress);
    case RedeemEmailCheck::kValid:
      break;
  }
  // The address is valid here, so the last complaint goes away before anything else happens.
  if (errorTip_) errorTip_->SetVisible(false);
  if (!owner_.AgreementChecked()) {
    // The privacy question is owned by the main window; this box must not sit on top of it.
    ShowWindow(false);
    // Any answer other than 1 gives up with 2, and the address is not stored.
    if (owner_.ShowPrivacyBox() != 1) {
      Close(2);
      return;
    }
  }
  owner_.StoreRedeemEmail(address);
  Close(1);
}

void CRedeemBoxWnd::ShowError(const std::u16string& text) {
  if (errorTip_) {
    errorTip_->SetText(text);
    errorTip_->SetVisible(true);
  }
  // The hint is hidden even when there is no error label to show.
  if (hint_) hint_->SetVisible(false);
}
