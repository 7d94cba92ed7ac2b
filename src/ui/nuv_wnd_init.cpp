// The window's initialisation: its controls, their texts, the language list and the agreement
// sentence laid out from the measured widths of its pieces.
#include <algorithm>
#include <string>
#include <vector>

#include "lang/language_locales.h"
#include "lang/language_table.h"
#include "log/simple_log.h"
#include "platform/registry.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/progress.h"
#include "toolkit/archive/image_cache.h"
#include "ui/agree_line_layout.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

constexpr SkinUI::Color kAgreeTextColor = 0xFF7A7B7F;
constexpr SkinUI::Color kSelectedItemColor = 0xFF1398F0;
constexpr SkinUI::Color kHotItemColor = 0xFFAFDCFA;
constexpr int kLanguageItemHeight = 32;

std::vector<std::u16string> SplitAtComma(const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) comma = text.size();
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

}  // namespace

void NuvWnd::FindControls() {
  layMain_ = FindControl(u"lay_main");
  layCaption_ = FindControl(u"lay_caption");
  btnClose_ = Find<SkinUI::Button>(u"btn_close");
  btnMinimal_ = Find<SkinUI::Button>(u"btn_minimal");
  layBefore_ = FindControl(u"lay_before");
  btnInstall_ = Find<SkinUI::Button>(u"btn_install");
  cbxAgree_ = Find<SkinUI::CheckBox>(u"cbx_agree");
  lblAgree_ = FindControl(u"lbl_agree");
  btnPrivacy_ = FindControl(u"btn_privacy");
  lblAnd_ = FindControl(u"lbl_and");
  btnEula_ = FindControl(u"btn_eula");
  lblTail_ = FindControl(u"lbl_tail");
  lblTail2_ = FindControl(u"lbl_tail2");
  btnSettings_ = FindControl(u"btn_settings");
  btnDownIcon_ = FindControl(u"btn_downIcon");
  btnUpIcon_ = FindControl(u"btn_upIcon");
  lblInstallDir_ = FindControl(u"lbl_install_dir");
  lblFolderBk_ = FindControl(u"lbl_folder_bk");
  editInstallDir_ = Find<SkinUI::Edit>(u"edit_install_dir");
  btnSelectDir_ = FindControl(u"btn_select_dir");
  cbxExtInstall_ = Find<SkinUI::CheckBox>(u"cbx_ext_install");
  lblLanguage_ = FindControl(u"lbl_language");
  cmbLanguage_ = Find<SkinUI::Combo>(u"cmb_language");
  extLayout_ = FindControl(u"ExtLayout");
  layDownload_ = FindControl(u"lay_download");
  webBanner_ = Find<CWebBrowserExUI>(u"web_banner");
  progressDownload_ = Find<SkinUI::Progress>(u"progress_download");
  lblProgressTip_ = FindControl(u"lbl_progress_tip");
  lblProgressValue_ = FindControl(u"lbl_progress_value");
  lblWaitForTimeTip_ = FindControl(u"lbl_wait_for_time_tip");
  layAfter_ = FindControl(u"lay_after");
  btnRun_ = Find<SkinUI::Button>(u"btn_run");
  editPackage_ = Find<SkinUI::Edit>(u"edit_package");
  layFailed_ = FindControl(u"lay_failed");
  lblTitle_ = FindControl(u"lbl_title");
  editContact_ = Find<SkinUI::Edit>(u"edit_contact");
  editRemark_ = Find<SkinUI::Edit>(u"edit_remark");
  btnDownloadPkg_ = FindControl(u"btn_download_pkg");
  btnHelp_ = FindControl(u"btn_help");
  btnSendReport_ = FindControl(u"btn_send_report");
  layLicense_ = FindControl(u"lay_license");
  webLicense_ = Find<CWebBrowserExUI>(u"web_license");

  // A skin without one of the page layouts cannot run a session: say which, once.
  const std::pair<const char*, SkinUI::Control*> required[] = {
      {"lay_before", layBefore_}, {"lay_download", layDownload_}, {"lay_after", layAfter_},
      {"lay_failed", layFailed_}, {"btn_install", btnInstall_},   {"cbx_agree", cbxAgree_}};
  for (const auto& [name, control] : required)
    if (!control) NUV_LOG(1, "[ERROR] NuvWnd skin lacks control [%s].", name);
}

void NuvWnd::FillTexts() {
  struct Entry {
    SkinUI::Control* control;
    const char16_t* key;
  };
  const Entry texts[] = {
      {btnInstall_, u"Btn_Install"},
      {btnRun_, u"Btn_Run"},
      {btnSettings_, u"Btn_Modify"},
      {lblInstallDir_, u"Lbl_InstallFolder"},
      {lblLanguage_, u"Lbl_selectlang"},
      {FindControl(u"lbl_install_failed"), u"install_failed"},
      {FindControl(u"lbl_tip1"), u"if_install_failed_tip"},
      {FindControl(u"lbl_tip2"), u"check_network"},
      {FindControl(u"lbl_tip3"), u"check_disk"},
      {FindControl(u"lbl_tip4"), u"retry"},
      {btnDownloadPkg_, u"download_pkg"},
      {FindControl(u"lbl_contact"), u"report_contact_tip"},
      {btnHelp_, u"get_help"},
      {btnSendReport_, u"send_error_report"},
  };
  for (const Entry& entry : texts)
    if (entry.control) entry.control->SetText(Text(entry.key));
  if (editContact_) {
    editContact_->SetPlaceholder(Text(u"contact_tip"));
    editContact_->SetToolTip(Text(u"contact_tip"));
  }
  if (editRemark_) {
    editRemark_->SetPlaceholder(Text(u"remark_tip"));
    editRemark_->SetToolTip(Text(u"remark_tip"));
  }
  trayTip1_ = Text(u"TrayIconTip1");
  trayTip2_ = Text(u"TrayIconTip2");
  trayTip3_ = Text(u"TrayIconTip3");
  if (progressDownload_) progressDownload_->SetValue(0);
  if (lblProgressTip_) lblProgressTip_->SetText(u"");
  if (lblProgressValue_) lblProgressValue_->SetText(u"");
  LayoutRetryLine();
  FitFailedPageButtons();
  NameControls();
}

void NuvWnd::LayoutRetryLine() {
  // The failed page's last hint reads on into the full-package link: the link follows the hint's
  // text and is as wide as its own, whatever the language makes of either.
  SkinUI::Control* hint = FindControl(u"lbl_tip4");
  if (!hint || !btnDownloadPkg_) return;
  const int hintWidth = Manager().MeasureText(hint->GetFont(), hint->GetText()).cx;
  const int linkWidth =
      Manager().MeasureText(btnDownloadPkg_->GetFont(), btnDownloadPkg_->GetText()).cx;
  const SkinUI::Rect h = hint->GetFloatPos();
  const SkinUI::Rect l = btnDownloadPkg_->GetFloatPos();
  hint->SetFloatPos(SkinUI::Rect::FromXYWH(h.left, h.top, hintWidth + 2, h.Height()));
  btnDownloadPkg_->SetFloatPos(
      SkinUI::Rect::FromXYWH(h.left + hintWidth + 4, l.top, linkWidth + 2, l.Height()));
}

void NuvWnd::FitFailedPageButtons() {
  // The title, the help link and the report button take the width their language needs; the
  // report button keeps its right edge and grows to the left.
  constexpr int kButtonSides = 40;  // the rounded ends of the button's picture
  auto widthOf = [this](SkinUI::Control* c) {
    return Manager().MeasureText(c->GetFont(), c->GetText()).cx + 2;
  };
  if (SkinUI::Control* title = FindControl(u"lbl_install_failed")) {
    const SkinUI::Rect r = title->GetFloatPos();
    title->SetFloatPos(SkinUI::Rect::FromXYWH(r.left, r.top, std::max(r.Width(), widthOf(title)),
                                              r.Height()));
  }
  if (btnHelp_) {
    const SkinUI::Rect r = btnHelp_->GetFloatPos();
    btnHelp_->SetFloatPos(
        SkinUI::Rect::FromXYWH(r.left, r.top, std::max(r.Width(), widthOf(btnHelp_)), r.Height()));
  }
  if (btnSendReport_) {
    const SkinUI::Rect r = btnSendReport_->GetFloatPos();
    const int width = std::max(r.Width(), widthOf(btnSendReport_) + kButtonSides);
    btnSendReport_->SetFloatPos(SkinUI::Rect::FromXYWH(r.right - width, r.top, width, r.Height()));
  }
}

void NuvWnd::InitWindow() {
  // 1.-2. The rectangle and the controls.
  initialRect_ = GetWindowRect();
  FindControls();
  if (btnInstall_) btnInstall_->SetEnabled(true);
  if (lblFolderBk_) lblFolderBk_->SetAttribute(u"bkimage", u"file='folder_bk.png' corner='5,5,5,5'");
  if (editInstallDir_) editInstallDir_->SetAttribute(u"pos", u"174,404,442,428");

  // 3.-4. The session's language, then the list of languages offered.
  std::u16string language;
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    if (mgr_.SelectLang.empty()) mgr_.SelectLang = strings_.CurrentLanguageName();
    language = mgr_.SelectLang;
  }
  strings_.SetCurrentLanguageName(language);
  FilterLanglist(mgr_.Languages);
  // The window, its boxes and the host's own dialogs speak the language the session settled on
  // (the one its setup is given); a later choice in the list is for the setup only.
  strings_.SetDisplayLanguage(strings_.CurrentLanguageName());
  SkinUI::CurrentHost().SetUiLanguage(GettextLanguagesOf(strings_.CurrentLanguageName()));

  // 5.-6. The drop-down list and the texts.
  if (cmbLanguage_) {
    SkinUI::Size drop = cmbLanguage_->GetDropBoxSize();
    drop.cy = kLanguageItemHeight * cmbLanguage_->GetCount() + 2;
    cmbLanguage_->SetDropBoxSize(drop);
    cmbLanguage_->SetSelectedItemBkColor(kSelectedItemColor);
    cmbLanguage_->SetHotItemBkColor(kHotItemColor);
  }
  FillTexts();

  // 7.-8. The web views start blank, once the window is on the screen: the first view starts
  // the web engine's processes, which would hold the window back. A view that was sent to its
  // page meanwhile (the licence timer) keeps it. Then the tray icon's picture.
  if (webBanner_) webBanner_->SetEventHandler(this);
  if (webLicense_) webLicense_->SetEventHandler(&licenseHandler_);
  AfterFirstPaint([this] {
    for (CWebBrowserExUI* view : {webBanner_, webLicense_})
      if (view && view->CurrentUrl().empty()) view->Navigate(u"about:blank");
  });
  appIcon_ = SkinUI::LoadIconGroup(101);

  // 9.-11. The start page with the folder and the companion choice as the session has them.
  ShowBeforePage();
  std::u16string folder;
  std::u16string companion;
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    folder = mgr_.InstallPath;
    companion = mgr_.AgreeExtInstall;
  }
  if (editInstallDir_) editInstallDir_->SetText(folder.empty() ? mgr_.installRoot : folder);
  if (cbxExtInstall_) cbxExtInstall_->SetCheck(!companion.empty());

  // 12.-14. The first event, the init thread, and how the run starts.
  TrackEvent("downloader_startup");
  Post(WM_START_INIT);
  // (The start-up has already marked a fork or resumed session in the track report.)
  if (mgr_.forkMode || mgr_.resumeDownload) {
    Post(WM_START_DOWNLOAD);
  } else {
    TrackEvent("downloader_pop");
    if (webLicense_) Manager().SetTimer(webLicense_, kLicenseTimer, 10);
  }

  // 15.-16. The settings area open from the start when the product wants it; the agreement line.
  if (mgr_.FoldBottom == u"0") ShowExtendAera(kExtendSettings);
  LayoutAgreeLine();
}

void NuvWnd::FilterLanglist(const std::u16string& languages) {
  if (!cmbLanguage_) return;
  cmbLanguage_->RemoveAll();
  for (const LanguagePair& pair : strings_.Languages())
    cmbLanguage_->AddItem(pair.name, kLanguageItemHeight);

  std::u16string current;
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    current = mgr_.SelectLang;
  }
  if (!languages.empty()) {
    const std::vector<std::u16string> offered = SplitAtComma(languages);
    for (int i = cmbLanguage_->GetCount() - 1; i >= 0; --i) {
      const std::u16string item = cmbLanguage_->GetItemText(i);
      if (std::find(offered.begin(), offered.end(), item) != offered.end()) continue;
      cmbLanguage_->RemoveItem(i);
      if (item == current) {
        NUV_LOG(3, "[INFO] FilterLanglist set: %d", i);
        // The session's language is not offered: the first offered language that the table
        // knows takes its place (a list of unknown names keeps the session's language).
        for (const std::u16string& name : offered) {
          if (strings_.CodeOfName(name) == u"ENG" && name != u"English") continue;
          current = name;
          break;
        }
      }
    }
  }
  {
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    mgr_.SelectLang = current;
  }
  strings_.SetCurrentLanguageName(current);
  initialLanguage_ = current;

  for (int i = 0; i < cmbLanguage_->GetCount(); ++i) {
    if (cmbLanguage_->GetItemText(i) != current) continue;
    NUV_LOG(3, "[INFO] FilterLanglist select: %d", i);
    cmbLanguage_->SelectItem(i);
    break;
  }
}

void NuvWnd::LayoutAgreeLine() {
  SkinUI::Control* pieces[] = {lblAgree_, btnPrivacy_, lblAnd_, btnEula_, lblTail_};
  const char16_t* keys[] = {u"main_privacy_tip", u"privacy_wnd_privacy", u"privacy_wnd_and",
                            u"privacy_wnd_eula", u"main_privacy_tip_tail"};
  UiSize sizes[5];
  for (int i = 0; i < 5; ++i) {
    if (!pieces[i]) continue;
    pieces[i]->SetTextColor(kAgreeTextColor);
    pieces[i]->SetText(Text(keys[i]));
    // A key without a text leaves the piece out (the table answers the key itself).
    if (pieces[i]->GetText() == keys[i]) pieces[i]->SetText(u"");
    const SkinUI::Size size = Manager().MeasureText(pieces[i]->GetFont(), pieces[i]->GetText());
    sizes[i] = {pieces[i]->GetText().empty() ? 0 : size.cx, size.cy};
  }
  const AgreeLineLayout layout =
      ComputeAgreeLine({sizes[0], sizes[1], sizes[2], sizes[3], sizes[4]});
  NUV_LOG(3, "[INFO] totalWidth = %d", layout.totalWidth);
  NUV_LOG(3, "[INFO] firstLineWidth = %d", layout.firstLineWidth);
  NUV_LOG(3, "[INFO] secondLineWidth = %d", layout.secondLineWidth);

  if (cbxAgree_) {
    cbxAgree_->SetText(u"");
    cbxAgree_->SetFloatPos(ToRect(layout.checkBox));
  }
  if (lblAgree_) lblAgree_->SetFloatPos(ToRect(layout.agree));
  if (btnPrivacy_) btnPrivacy_->SetFloatPos(ToRect(layout.privacy));
  if (lblAnd_) lblAnd_->SetFloatPos(ToRect(layout.andText));
  if (btnEula_) btnEula_->SetFloatPos(ToRect(layout.eula));
  if (lblTail_) {
    lblTail_->SetVisible(layout.tailShown);
    if (layout.tailShown) lblTail_->SetFloatPos(ToRect(layout.tail));
  }
}

bool NuvWnd::SessionOffersCompanion() const {
  if (mgr_.forkMode) return false;
  for (const DependentItem& item : mgr_.dependents)
    if (item.ProductID == u"10819" && item.ForkInstall == u"1") return true;
  return false;
}

std::u16string NuvWnd::CompanionCheckText() const {
  if (!companionOffered_ || platform::IsCompanionInstalled()) return {};
  return Text(u"Lbl_Install_Mhb");
}

int NuvWnd::ExpandedHeight() const {
  const bool companionRow =
      companionOffered_ && cbxExtInstall_ && !cbxExtInstall_->GetText().empty();
  return companionRow ? kSettingsWithCompanionHeight : kSettingsHeight;
}
