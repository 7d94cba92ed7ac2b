// The privacy box: the agreement question when the user did not tick the agreement box. Links to
// the privacy policy and the licence, answers 1 (agree and install) or 2 (not agree).
#pragma once

#include <string>

#include "ui/dialogs/dialog_window.h"

class DialogOwner;

class CPrivacyBoxWnd : public DialogWindow {
 public:
  CPrivacyBoxWnd(DialogOwner& owner, std::u16string title, std::u16string content,
                 std::u16string agreeText, std::u16string notAgreeText);

  std::u16string ClassName() const override { return u"nuv_privacybox"; }
  std::u16string SkinFile() const override { return u"privacybox.xml"; }
  void InitWindow() override;
  void Notify(SkinUI::Notification& notification) override;

 private:
  // Tracks the link's click and opens its page when the session has one.
  void OpenAgreement(const char* button, const char* urlName, const std::u16string& url);

  DialogOwner& owner_;
  std::u16string title_;
  std::u16string content_;
  std::u16string agreeText_;
  std::u16string notAgreeText_;
};
