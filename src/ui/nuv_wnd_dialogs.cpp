// The window's boxes (always on the window thread) and the close-time retention offer.
#include "analytics/usage_tracker.h"
#include "log/simple_log.h"
#include "session/nuv_mgr.h"
#include "ui/dialogs/run_dialogs.h"
#include "ui/nuv_wnd.h"
#include "ui/window_messages.h"
#include "xml/utf.h"

namespace {

// StrategyType() is compared against these values; 0 means the retention client has no offer to
// make.
enum RetentionType { kNoOffer = 0, kProductValue = 1, kFreeMembership = 2 };

}  // namespace

bool NuvWnd::DownloadPageShown() const { return Shown(layDownload_); }

int NuvWnd::ShowMessageBox(MessageBoxType type, const std::u16string& title,
                           const std::u16string& content, const std::u16string& okText,
                           const std::u16string& cancelText) {
  // The previous flag is restored rather than cleared, so a box opened while another is open
  // leaves modalOpen_ set for the outer one.
  const bool wasOpen = modalOpen_;
  modalOpen_ = true;
  const int result =
      RunMessageBox(*this, type, title, content, okText, cancelText, DownloadPageShown());
  modalOpen_ = wasOpen;
  return result;
}

int NuvWnd::ShowPrivacyBox() { return RunPrivacyBox(*this, DownloadPageShown()); }

int NuvWnd::ShowRedeemBox(const std::u16string& content) {
  return RunRedeemBox(*this, content, DownloadPageShown());
}

// Returns -1 when no box is shown, 2 when the user gives up (or refuses the privacy box), and 1
// once StartInstall has run.
int NuvWnd::ShowRedeem() {
  // The offer is read by the init thread; until it has ended there is none to make.
  if (!initDone_) return -1;
  const RetentionClient& offer = mgr_.retention;
  const int type = offer.StrategyType();
  if (type == kNoOffer) {
    NUV_LOG(3, "[INFO] ShowRedeem nRedeemType = 0 , no need show redeem");
    return -1;
  }
  NUV_LOG(3, "[INFO] OnClick close, show redeem type=[%d].", type);
  const std::u16string title = Utf8ToWide(offer.TipsTitle());
  const std::u16string content = Utf8ToWide(offer.TipsContent());

  if (type == kProductValue) {
    // A product-value offer needs both title and content; with either missing no box is shown and
    // -1 is returned.
    if (title.empty() || content.empty()) return -1;
    TrackEvent("pop_view", "page", "product_value_redeem");
    const int answer = ShowMessageBox(MessageBoxType::kPlain, title, content,
                                      Text(u"continue_to_install"), Text(u"give_up"));
    // Any answer other than 1, including dismissing the box, counts as giving up.
    if (answer != 1) {
      NUV_LOG(3, "[INFO] OnClick close, btn give up.");
      TrackPopClick("product_value_redeem", "give_up");
      return 2;
    }
    NUV_LOG(3, "[INFO] OnClick close, btn continue install.");
    TrackPopClick("product_value_redeem", "continue_to_install");
    // Installing needs the agreement: if its box is unchecked, the privacy box must be accepted
    // first, else this is treated as giving up.
    if (!AgreementChecked() && ShowPrivacyBox() != 1) return 2;
    StartInstall();
    return 1;
  }

  if (type == kFreeMembership) {
    // An empty content is only logged; the box is still shown.
    if (content.empty()) NUV_LOG(1, "[ERROR] strContent is empty");
    TrackEvent("pop_view", "page", "free_membership_benefits");
    if (ShowRedeemBox(content) != 1) {
      NUV_LOG(3, "[INFO] OnClick close, benefits, btn give up.");
      TrackPopClick("free_membership_benefits", "give_up");
      return 2;
    }
    NUV_LOG(3, "[INFO] OnClick close, benefits, btn continue install.");
    TrackPopClick("free_membership_benefits", "continue_to_install");
    StartInstall();
    StartApplyThread();
    return 1;
  }
  return -1;
}

void NuvWnd::StartApplyThread() {
  std::string email;
  {
    // The email is copied under runConfigLock so the thread works on its own copy.
    std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
    email = mgr_.redeemEmail;
  }
  // One application per session: the offer is only made on the start page.
  if (applyThread_.joinable()) return;
  applyThread_ = std::thread([this, email] {
    // The result is stored in mgr_.applyError before WM_APPLY_FINISH is posted, so the window
    // thread reads it on that message.
    mgr_.applyError = mgr_.retention.ApplyAuthorization(email);
    Post(WM_APPLY_FINISH);
  });
}
