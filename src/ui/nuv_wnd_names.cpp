// The names a screen reader gives what shows no text of its own: the icon buttons, the folder
// and language rows, the progress bar and the four pages (a page's name is said when it opens).
// Tooltips carry them; the skin draws none.
#include "lang/language_table.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/progress.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/nuv_wnd.h"

void NuvWnd::NameControls() {
  struct Entry {
    SkinUI::Control* control;
    std::u16string name;
  };
  const std::u16string product = mgr_.EffectiveProductName();
  const Entry names[] = {
      {btnClose_, Text(u"Btn_Close")},
      {btnMinimal_, Text(u"Btn_Minimal")},
      {btnDownIcon_, Text(u"Btn_Modify")},
      {btnUpIcon_, Text(u"Btn_Modify")},
      {btnSelectDir_, Text(u"change_install_location")},
      {editInstallDir_, Text(u"Lbl_InstallFolder")},
      {cmbLanguage_, Text(u"Lbl_selectlang")},
      {progressDownload_, Text(u"installing_tip")},
      {editPackage_, Text(u"Lbl_offlineInstaller")},
      {layBefore_, product + u" " + Text(u"install_wizard")},
      {layDownload_, product + u" " + Text(u"installing_tip")},
      {layAfter_, TrayText(trayTip3_, false)},
      {layFailed_, product + u" " + Text(u"install_failed")},
  };
  for (const Entry& entry : names)
    if (entry.control) entry.control->SetToolTip(entry.name);
  // The agreement check box shows no text: its name is the sentence beside it.
  if (cbxAgree_) {
    std::u16string sentence;
    for (const char16_t* key : {u"main_privacy_tip", u"privacy_wnd_privacy", u"privacy_wnd_and",
                                u"privacy_wnd_eula", u"main_privacy_tip_tail"}) {
      const std::u16string piece = strings_.TextOrEmpty(key);
      if (piece.empty()) continue;
      if (!sentence.empty()) sentence += u' ';
      sentence += piece;
    }
    cbxAgree_->SetToolTip(sentence);
  }
}

void NuvWnd::NameMaskControls() {
  if (!mask_) return;
  if (SkinUI::Control* minimize = mask_->FindControl(u"btn_minimal"))
    minimize->SetToolTip(Text(u"Btn_Minimal"));
  if (SkinUI::Control* closeTip = mask_->FindControl(u"btn_close_tip"))
    closeTip->SetToolTip(Text(u"Btn_Close"));
}
