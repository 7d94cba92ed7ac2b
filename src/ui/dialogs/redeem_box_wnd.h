// The redeem box: the e-mail entry of the free-membership offer at close time. It checks the
// address, asks the privacy question when the agreement box is not ticked, hands the address to
// the owner and answers 1 (continue), 2 (give up) or 8 (close button).
#pragma once

#include <optional>
#include <string>

#include "ui/dialogs/dialog_window.h"

class DialogOwner;

namespace SkinUI {
class Edit;
class Label;
}  // namespace SkinUI

// The box's five texts besides its buttons.
struct RedeemBoxMessages {
  std::u16string emptyAddress;   // "please_input_email"
  std::u16string wrongAddress;   // "please_input_correct_email"
  std::u16string tooLong;        // "email_long_than_50"
  std::u16string addressPrompt;  // "email_address", the edit's placeholder
  std::u16string hint;           // "redeem_tip"
};

class CRedeemBoxWnd : public DialogWindow {
 public:
  CRedeemBoxWnd(DialogOwner& owner, std::u16string title, std::u16string content,
                std::u16string okText, std::u16string cancelText);
  // Before Create.
  void SetMessages(RedeemBoxMessages messages);

  std::u16string ClassName() const override { return u"nuv_redeembox"; }
  std::u16string SkinFile() const override { return u"redeembox.xml"; }
  void InitWindow() override;
  void Notify(SkinUI::Notification& notification) override;

 private:
  void Submit();
  void ShowError(const std::u16string& text);

  DialogOwner& owner_;
  std::u16string title_;
  std::u16string content_;
  std::u16string okText_;
  std::u16string cancelText_;
  std::optional<RedeemBoxMessages> messages_;
  SkinUI::Edit* email_ = nullptr;
  SkinUI::Label* errorTip_ = nullptr;
  SkinUI::Label* hint_ = nullptr;
};
