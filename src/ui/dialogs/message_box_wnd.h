// The message box: every question and warning of the program. It grows from 248 × 248 with its
// content and the buttons that have texts, and answers 1 (OK), 2 (cancel) or 8 (close button).
#pragma once

#include <string>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/message_box_layout.h"

class CMessageBoxWnd : public DialogWindow {
 public:
  // The texts are shown as given: an empty title keeps the skin's, an empty OK or cancel text
  // leaves that button hidden.
  CMessageBoxWnd(MessageBoxType type, std::u16string title, std::u16string content,
                 std::u16string okText, std::u16string cancelText);

  std::u16string ClassName() const override { return u"nuv_messagebox"; }
  std::u16string SkinFile() const override { return u"messagebox.xml"; }
  void InitWindow() override;
  void Notify(SkinUI::Notification& notification) override;

 private:
  MessageBoxType type_;
  std::u16string title_;
  std::u16string content_;
  std::u16string okText_;
  std::u16string cancelText_;
};
