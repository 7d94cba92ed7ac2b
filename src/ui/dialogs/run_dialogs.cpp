#include "ui/dialogs/run_dialogs.h"

#include "lang/language_table.h"
#include "log/simple_log.h"
#include "ui/dialogs/dialog_owner.h"
#include "ui/dialogs/message_box_wnd.h"
#include "ui/dialogs/privacy_box_wnd.h"
#include "ui/dialogs/redeem_box_wnd.h"
#include "xml/utf.h"

namespace {

int RunModal(DialogWindow& box, const char16_t* windowName, DialogOwner& owner, bool topmost) {
  SkinUI::CreateParams params;
  params.toolWindow = true;
  params.topmost = topmost;
  if (box.Create(&owner.OwnerWindow(), windowName, params) == 0) {
    NUV_LOG(1, "[ERROR] dialog %s could not be created", WideToUtf8(windowName).c_str());
    return 0;
  }
  box.CenterWindow();
  return box.ShowModal();
}

}  // namespace

int RunMessageBox(DialogOwner& owner, MessageBoxType type, std::u16string title,
                  std::u16string content, std::u16string okText, std::u16string cancelText,
                  bool topmost) {
  if (title.empty() && type != MessageBoxType::kPlain)
    title = owner.Strings().Text(DefaultMessageBoxTitleKey(type));
  CMessageBoxWnd box(type, std::move(title), std::move(content), std::move(okText),
                     std::move(cancelText));
  return RunModal(box, u"messagebox", owner, topmost);
}

int RunPrivacyBox(DialogOwner& owner, bool topmost) {
  const LanguageTable& s = owner.Strings();
  CPrivacyBoxWnd box(owner, s.Text(u"privacy_wnd_title"), s.Text(u"privacy_wnd_tip"),
                     s.Text(u"privacy_wnd_agree_install"), s.Text(u"privacy_wnd_not_agree"));
  return RunModal(box, u"privacybox", owner, topmost);
}

int RunRedeemBox(DialogOwner& owner, std::u16string content, bool topmost) {
  const LanguageTable& s = owner.Strings();
  CRedeemBoxWnd box(owner, {}, std::move(content), s.Text(u"continue_to_install"),
                    s.Text(u"give_up"));
  box.SetMessages({s.Text(u"please_input_email"), s.Text(u"please_input_correct_email"),
                   s.Text(u"email_long_than_50"), s.Text(u"email_address"), s.Text(u"redeem_tip")});
  return RunModal(box, u"redeembox", owner, topmost);
}
