// The window in each language the product offers: picked as the session's (and the setup's)
// language, every page and box photographed, and every text in its box, neither clipped nor on top
// of another. The pictures are what docs/languages.png is made of (scripts/contact_sheet.sh).
#include <gtest/gtest.h>

#include "lang/language_locales.h"
#include "testbed/service_api_side.h"
#include "text_fit.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/progress.h"
#include "ui/nuv_wnd.h"
#include "ui/text_format.h"
#include "ui/window_messages.h"
#include "window_run.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

struct Offered {
  const char* file;  // the pictures' prefix
  const char16_t* name;
};
constexpr Offered kOffered[] = {
    {"en", u"English"},   {"de", u"Deutsch"},  {"fr", u"Français"}, {"it", u"Italiano"},
    {"pt", u"Português"}, {"es", u"Español"},  {"ja", u"日本語"},   {"zh-Hant", u"中文繁體"},
    {"zh-Hans", u"中文简体"}, {"ko", u"한국어"},
};

class LanguagesTest : public WindowRunTest {
 protected:
  // Photographs a window of the run and checks that its texts fit.
  void Check(const std::string& name, const std::u16string& window = u"NUV") {
    EXPECT_TRUE(Photo(name, window)) << name;
    std::vector<std::string> faults;
    host_->WithWindow(window, [&](SkinUI::WindowBase* w) {
      if (w) faults = TextsThatDoNotFit(*w);
    });
    for (const std::string& fault : faults) ADD_FAILURE() << name << ": " << fault;
  }
  // Shows a page with the texts a run would have put there by then.
  void ShowPage(const std::function<void(NuvWnd&)>& show, const std::string& name) {
    WithMain([&](NuvWnd& w) {
      show(w);
      if (auto* bar = w.Find<SkinUI::Progress>(u"progress_download")) bar->SetValue(42);
      if (SkinUI::Control* value = w.FindControl(u"lbl_progress_value")) value->SetText(u"42%");
      if (SkinUI::Control* tip = w.FindControl(u"lbl_progress_tip"))
        tip->SetText(FormatLanguageText(language_.Text(u"new_download_time_tip"),
                                        {int64_t{1}, int64_t{23}}, 128));
      if (SkinUI::Control* package = w.FindControl(u"edit_package"))
        package->SetText(language_.Text(u"Lbl_offlineInstaller") + u" /opt/Veltrin/capturo.run");
    });
    Check(name);
  }
};

TEST_F(LanguagesTest, EveryPageAndBoxShowsTheSessionsLanguageAndItsTextsFit) {
  ServeProduct(false);
  // The close-time offer brings the e-mail box, the last box of each round.
  Cloud().api->SetStrategy(
      "{\"id\":9,\"type\":2,\"tips\":{\"title\":\"\",\"content\":\"A free month of Capturo.\"}}");
  std::vector<std::u16string> installTexts;
  for (const Offered& language : kOffered) {
    SCOPED_TRACE(language.file);
    const std::string at = std::string(language.file) + "-";
    NuvMgr& mgr = Open([&](NuvMgr& m) { m.SelectLang = language.name; });
    ASSERT_TRUE(WaitForInit(20s));
    // The language the setup is given is the one the window speaks.
    EXPECT_EQ(language_.DisplayLanguageName(), language.name);
    {
      std::lock_guard<std::mutex> hold(mgr.runConfigLock);
      EXPECT_EQ(mgr.SelectLang, language.name);
    }
    EXPECT_FALSE(GettextLanguagesOf(language.name).empty());
    installTexts.push_back(ControlText(u"btn_install"));
    EXPECT_EQ(installTexts.back(), language_.Text(u"Btn_Install"));

    Check(at + "before");
    ShowPage([](NuvWnd& w) { w.ShowExtendAera(NuvWnd::kExtendSettings); }, at + "settings");
    ShowPage([](NuvWnd& w) { w.ShowExtendAera(NuvWnd::kExtendNone); }, at + "collapsed");

    // The agreement question, then a long message box.
    ASSERT_TRUE(Press(u"btn_install"));
    ASSERT_TRUE(WaitForWindow(u"nuv_privacybox", 10s));
    Check(at + "privacybox", u"nuv_privacybox");
    ASSERT_TRUE(Press(u"btn_not_agree", u"nuv_privacybox"));
    WithMain([&](NuvWnd& w) {
      w.PostTask([&w, this] {
        w.ShowMessageBox(MessageBoxType::kWarning, {},
                         FormatLanguageText(language_.Text(u"errmsg_disk"), {u"Capturo"}, 512),
                         language_.Text(u"change_install_location"), language_.Text(u"cancel"));
      });
    });
    ASSERT_TRUE(WaitForWindow(u"nuv_messagebox", 10s));
    Check(at + "messagebox", u"nuv_messagebox");
    ASSERT_TRUE(Press(u"btn_cancel", u"nuv_messagebox"));

    ShowPage([](NuvWnd& w) { w.ShowDownloadPage(); }, at + "download");
    // The retry notice in place of the time left.
    WithMain([&](NuvWnd& w) {
      if (SkinUI::Control* tip = w.FindControl(u"lbl_progress_tip"))
        tip->SetText(FormatLanguageText(language_.Text(u"retry_download_tip"),
                                        {int64_t{8}, int64_t{8}}, 128));
    });
    Check(at + "download-retry");
    ShowPage([](NuvWnd& w) { w.ShowAfterPage(); }, at + "after");
    // The failed page with the longest of the causes it can name.
    ShowPage(
        [this](NuvWnd& w) {
          w.ShowFailedPage();
          std::u16string longest;
          for (const char16_t* key : {u"fail_cause_network", u"fail_cause_not_found",
                                      u"fail_cause_disk_full", u"fail_cause_file",
                                      u"fail_cause_digest", u"fail_cause_installer"}) {
            const std::u16string cause =
                FormatLanguageText(language_.Text(key), {int64_t{255}}, 256);
            if (cause.size() > longest.size()) longest = cause;
          }
          if (SkinUI::Control* line = w.FindControl(u"lbl_fail_cause")) {
            line->SetText(longest);
            line->SetVisible(true);
          }
        },
        at + "failed");

    // Back to the start, where closing brings the offer's box.
    WithMain([](NuvWnd& w) {
      w.ShowAfterPage();
      w.ShowBeforePage();
      if (SkinUI::Control* after = w.FindControl(u"lay_after")) after->SetVisible(false);
      if (SkinUI::Control* failed = w.FindControl(u"lay_failed")) failed->SetVisible(false);
    });
    ASSERT_TRUE(Press(u"btn_close"));
    ASSERT_TRUE(WaitForWindow(u"nuv_redeembox", 10s));
    Check(at + "redeembox", u"nuv_redeembox");
    ASSERT_TRUE(Press(u"btn_cancel", u"nuv_redeembox"));
    if (!WaitForExit(10s)) {
      WithMain([](NuvWnd& w) { w.Post(WM_EXIT_APP); });
      ASSERT_TRUE(WaitForExit(30s));
    }
  }
  // Ten languages, ten different buttons: no language fell back to another's texts.
  std::sort(installTexts.begin(), installTexts.end());
  EXPECT_EQ(std::unique(installTexts.begin(), installTexts.end()) - installTexts.begin(),
            static_cast<long>(std::size(kOffered)))
      << "some language shows another's texts";
}

}  // namespace
