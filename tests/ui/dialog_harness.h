// Test helpers of the dialog suites: the shipped skin archive in the off-screen host, a UI thread
// that runs the loop with a stand-in main window open, a recording owner, and ways to run a modal
// box from a script thread the way a user would answer it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lang/language_table.h"
#include "toolkit/host/offscreen/offscreen_host.h"
#include "toolkit/window/window_base.h"
#include "ui/dialogs/dialog_owner.h"

class CMaskWnd;

namespace dialog_harness {

// The main window stand-in: the main skin, its custom messages recorded; a mask it carries
// follows its moves as the real window makes it.
class StandInMainWindow : public SkinUI::WindowBase {
 public:
  std::u16string ClassName() const override { return u"NUV"; }
  std::u16string SkinFile() const override { return u"skin.xml"; }
  int64_t HandleMessage(const SkinUI::Message& message, bool& handled) override;

  std::vector<uint32_t> CustomMessages() const;
  CMaskWnd* mask = nullptr;  // UI thread

 private:
  mutable std::mutex lock_;  // guards messages_ (the script thread reads it)
  std::vector<uint32_t> messages_;
};

class RecordingOwner : public DialogOwner {
 public:
  RecordingOwner(StandInMainWindow& window, const LanguageTable& strings)
      : window_(window), strings_(strings) {}

  SkinUI::WindowBase& OwnerWindow() override { return window_; }
  const LanguageTable& Strings() const override { return strings_; }
  std::u16string PrivacyAgreementUrl() const override { return privacyUrl; }
  std::u16string UserAgreementUrl() const override { return userUrl; }
  void OpenPage(const std::u16string& url) override;
  bool AgreementChecked() const override { return agreementChecked; }
  // As the main window does it: the privacy box over this owner.
  int ShowPrivacyBox() override;
  void StoreRedeemEmail(const std::string& email) override;
  void TrackEvent(const std::string& name, const std::string& key,
                  const std::string& value) override;
  void TrackPopClick(const std::string& page, const std::string& button) override;

  // What the dialogs asked of the owner, in order: "open <url>", "event <name> <key>=<value>",
  // "click <page> <button>", "privacy box <result>", "email <address>".
  std::vector<std::string> Calls() const;
  void ClearCalls();

  std::u16string privacyUrl;
  std::u16string userUrl;
  bool agreementChecked = true;

 private:
  void Record(std::string call);

  StandInMainWindow& window_;
  const LanguageTable& strings_;
  mutable std::mutex lock_;  // guards calls_ (the script thread reads it)
  std::vector<std::string> calls_;
};

// What a window or a control shows, read on the UI thread.
struct WindowState {
  bool exists = false;
  bool visible = false;
  bool topmost = false;
  SkinUI::Rect rect;  // screen
};
struct ControlState {
  bool exists = false;
  bool shown = false;
  SkinUI::Rect pos;  // client
  std::u16string text;
};

class DialogTest : public ::testing::Test {
 protected:
  // The owner window's screen rectangle.
  static constexpr SkinUI::Rect kOwnerRect{100, 120, 700, 520};
  static constexpr int kNoAnswer = -100;

  void SetUp() override;
  void TearDown() override;

  // Runs `open` on the UI thread (it opens a modal box and returns its answer) while `script`
  // drives the box from this thread. The answer, or kNoAnswer when none came within 10 s (the
  // box is then closed so that the test ends).
  int Answer(const std::function<int()>& open, const std::function<void()>& script);
  // Runs code on the UI thread and waits for it.
  void OnUi(const std::function<void()>& code);

  WindowState Window(const std::u16string& name);
  ControlState ControlOf(const std::u16string& window, const std::u16string& control);
  // Photographs the window into the build tree; the PNG's path.
  std::string Photo(const std::u16string& window, const std::string& name);

  SkinUI::OffscreenHost* host = nullptr;
  LanguageTable strings;
  std::unique_ptr<StandInMainWindow> ownerWindow;
  std::unique_ptr<RecordingOwner> owner;

 private:
  std::thread ui_;
};

}  // namespace dialog_harness
