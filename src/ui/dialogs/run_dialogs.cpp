#include "ui/dialogs/run_dialogs.h"

#include "lang/language_table.h"
#include "log/simple_log.h"
#include "ui/dialogs/dialog_owner.h"
#include "ui/dialogs/message_box_wnd.h"
#include "ui/dialogs/privacy_box_wnd.h"
#include "ui/dialogs/redeem_box_wnd.h"
#include "xml/utf.h"

namespace {

// The box's title is what the task bar, the window manager and a screen reader call it: the
// question's own title, or the owner's (the product) for a box that has none.
int RunModal(DialogWindow& box, std::u16string title, DialogOwner& owner, bool topmost) {
  SkinUI::CreateParams params;
  params.toolWindow = true;
  params.dialog = true;
  params.topmost = topmost;
  if (title.empty()) title = owner.OwnerWindow().GetTitle();
  if (box.Create(&owner.OwnerWindow(), title, params) == 0) {
    NUV_LOG(1, "[ERROR] dialog %s could not be created", WideToUtf8(box.ClassName()).c_str());
    return 0;
  }
  // The close button shows a picture only; a screen reader says its name.
  if (SkinUI::Control* close = box.FindControl(u"btn_close"))
    close->SetToolTip(owner.Strings().Text(u"Btn_Close"));
  box.CenterWindow();
  return box.ShowModal();
}

}  // namespace

int RunMessageBox(DialogOwner& owner, MessageBoxType type, std::u16string title,
                  std::u16string content, std::u16string okText, std::u16string cancelText,
                  bool topmost) {
  if (title.empty() && type != MessageBoxType::kPlain)
    title = owner.Strings().Text(DefaultMessageBoxTitleKey(type));
  std::u16string windowTitle = title;
  CMessageBoxWnd box(type, std::move(title), std::move(content), std::move(okText),
                     std::move(cancelText));
  return RunModal(box, std::move(windowTitle), owner, topmost);
}

int RunPrivacyBox(DialogOwner& owner, bool topmost) {
  const LanguageTable& s = owner.Strings();
  CPrivacyBoxWnd box(owner, s.Text(u"privacy_wnd_title"), s.Text(u"privacy_wnd_tip"),
                     s.Text(u"privacy_wnd_agree_install"), s.Text(u"privacy_wnd_not_agree"));
  return RunModal(box, s.Text(u"privacy_wnd_title"), owner, topmost);
}

int RunRedeemBox(DialogOwner& owner, std::u16string content, bool topmost) {
  const LanguageTable& s = owner.Strings();
  CRedeemBoxWnd box(owner, {}, std::move(content), s.Text(u"continue_to_install"),
                    s.Text(u"give_up"));
  box.SetMessages({s.Text(u"please_input_email"), s.Text(u"please_input_correct_email"),
                   s.Text(u"email_long_than_50"), s.Text(u"email_address"), s.Text(u"redeem_tip")});
  return RunModal(box, {}, owner, topmost);
}
