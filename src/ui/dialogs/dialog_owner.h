// What the skinned dialogs need of the main window that owns them: its native window (owner of
// the box, target of the mask's minimise message), the string table, the session's agreement
// pages, the agreement box, the privacy question and the analytics events the dialogs raise.
// The main window implements it; tests give the dialogs a recording owner.
#pragma once

#include <string>

class LanguageTable;

namespace SkinUI {
class WindowBase;
}

class DialogOwner {
 public:
  virtual ~DialogOwner() = default;

  // The owner's window: the boxes are owned by it and centred on it.
  virtual SkinUI::WindowBase& OwnerWindow() = 0;
  virtual const LanguageTable& Strings() const = 0;

  // The session's effective agreement pages (empty when none is configured).
  virtual std::u16string PrivacyAgreementUrl() const = 0;
  virtual std::u16string UserAgreementUrl() const = 0;
  // Opens a page in the user's browser (not as the thank-you page).
  virtual void OpenPage(const std::u16string& url) = 0;

  // Whether the agreement box of the start page is ticked.
  virtual bool AgreementChecked() const = 0;
  // The privacy question (the privacy box); its result: 1 agree, 2 not agree, 8 closed.
  virtual int ShowPrivacyBox() = 0;
  // The address the user typed for the free-membership offer (UTF-8).
  virtual void StoreRedeemEmail(const std::string& email) = 0;

  // Analytics: an event with one optional string property, and "pop_click" with page and button.
  virtual void TrackEvent(const std::string& name, const std::string& key = {},
                          const std::string& value = {}) = 0;
  virtual void TrackPopClick(const std::string& page, const std::string& button) = 0;
};
