#include "dialog_harness.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>

#include "platform/os/resources.h"
#include "support/patience.h"
#include "toolkit/archive/skin_resources.h"
#include "toolkit/controls/control.h"
#include "toolkit/host/offscreen/offscreen_window.h"
#include "toolkit/window/message_loop.h"
#include "ui/dialogs/mask_wnd.h"
#include "ui/dialogs/run_dialogs.h"
#include "xml/utf.h"

namespace dialog_harness {

namespace {

// Resource id under which SetUp loads the "ZIPRES" skin archive.
constexpr int kSkinResource = 133;
constexpr auto kAnswerLimit = Patience(std::chrono::seconds(10));

}  // namespace

// Only ids at or above 0x8000 are marked handled and recorded; everything else is left to the base
// and returns 0.
int64_t StandInMainWindow::HandleMessage(const SkinUI::Message& message, bool& handled) {
  if (message.id == SkinUI::kWmMove && mask) mask->FollowOwner();
  handled = message.id >= 0x8000;
  if (handled) {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back(message.id);
  }
  return 0;
}

// Returns a copy taken under the lock, so the script thread can iterate while the UI thread keeps
// appending.
std::vector<uint32_t> StandInMainWindow::CustomMessages() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

void RecordingOwner::OpenPage(const std::u16string& url) {
  Record("open " + WideToUtf8(url));
}

// Blocks until the privacy box closes; its result is recorded only after it returns.
int RecordingOwner::ShowPrivacyBox() {
  const int result = RunPrivacyBox(*this, false);
  Record("privacy box " + std::to_string(result));
  return result;
}

void RecordingOwner::StoreRedeemEmail(const std::string& email) {
  Record("email " + email);
}

void RecordingOwner::TrackEvent(const std::string& name, const std::string& key,
                                const std::string& value) {
  Record("event " + name + " " + key + "=" + value);
}

void RecordingOwner::TrackPopClick(const std::string& page, const std::string& button) {
  Record("click " + page + " " + button);
}

std::vector<std::string> RecordingOwner::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void RecordingOwner::ClearCalls() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
}

// Every recording method funnels through here so each append holds the lock.
void RecordingOwner::Record(std::string call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(std::move(call));
}

void DialogTest::SetUp() {
  std::optional<std::string> zip = nuv::os::LoadResource("ZIPRES", kSkinResource);
  // A failed ASSERT here returns before ui_ starts, which TearDown's joinable check relies on.
  ASSERT_TRUE(zip) << "the build embeds no skin archive";
  ASSERT_TRUE(SkinUI::SkinResources::Get().SetResourceZip(std::move(*zip)));
  ASSERT_TRUE(strings.loadLangXML(u""));
  auto offscreen = std::make_unique<SkinUI::OffscreenHost>();
  host = offscreen.get();
  SkinUI::SetHost(std::move(offscreen));

  ownerWindow = std::make_unique<StandInMainWindow>();
  // The owner keeps references to ownerWindow and strings; it is declared after both, so it is
  // destroyed first.
  owner = std::make_unique<RecordingOwner>(*ownerWindow, strings);
  std::mutex lock;
  std::condition_variable ready;
  bool started = false;
  ui_ = std::thread([&] {
    SkinUI::MessageLoop::Current().BindToCurrentThread();
    SkinUI::CreateParams params;
    params.rect = kOwnerRect;
    params.visible = true;
    ownerWindow->Create(nullptr, u"Capturo", params);
    {
      // Notified under the lock: the waiting test owns these and may leave as soon as it wakes.
      std::lock_guard<std::mutex> hold(lock);
      started = true;
      ready.notify_all();
    }
    // Runs until TearDown's posted task quits the loop.
    SkinUI::RunMessageLoop();
  });
  std::unique_lock<std::mutex> hold(lock);
  // The predicate covers a notify that arrives before this wait begins.
  ready.wait(hold, [&] { return started; });
}

void DialogTest::TearDown() {
  if (!ui_.joinable()) return;
  SkinUI::MessageLoop::Current().Post([this] {
    ownerWindow->Destroy();
    SkinUI::QuitMessageLoop(0);
  });
  ui_.join();
}

int DialogTest::Answer(const std::function<int()>& open, const std::function<void()>& script) {
  struct Pending {
    std::mutex lock;  // guards done and result
    std::condition_variable changed;
    bool done = false;
    int result = kNoAnswer;
  };
  // Pending is shared so a task that finishes after Answer has given up still writes into live
  // memory.
  auto pending = std::make_shared<Pending>();
  SkinUI::MessageLoop::Current().Post([pending, open] {
    const int result = open();
    std::lock_guard<std::mutex> hold(pending->lock);
    pending->done = true;
    pending->result = result;
    pending->changed.notify_all();
  });
  script();
  std::unique_lock<std::mutex> hold(pending->lock);
  // When the box answers in time, for example with 1, that value is returned unchanged.
  if (pending->changed.wait_for(hold, kAnswerLimit, [&] { return pending->done; }))
    return pending->result;
  // Each round releases the lock so the opener's task can record its result, asks the host to
  // close modal windows with kNoAnswer, then waits up to 2 s. The function returns kNoAnswer even
  // if a round succeeds.
  ADD_FAILURE() << "the box did not answer; closing it";
  // Nested boxes close one by one; a few rounds bound it.
  for (int round = 0; round < 5 && !pending->done; ++round) {
    hold.unlock();
    host->WithWindow(u"", [](SkinUI::WindowBase* w) {
      if (w && w->IsModal()) w->Close(kNoAnswer);
    });
    hold.lock();
    pending->changed.wait_for(hold, Patience(std::chrono::seconds(2)),
                              [&] { return pending->done; });
  }
  return kNoAnswer;
}

void DialogTest::OnUi(const std::function<void()>& code) {
  ownerWindow->Invoke(code);
}

// Fields stay at their defaults when no window is found; topmost is read only from off-screen
// native windows.
WindowState DialogTest::Window(const std::u16string& name) {
  WindowState state;
  host->WithWindow(name, [&](SkinUI::WindowBase* w) {
    if (!w) return;
    state.exists = true;
    state.visible = w->IsVisible();
    state.rect = w->GetWindowRect();
    if (auto* native = dynamic_cast<SkinUI::OffscreenWindow*>(w->Native()))
      state.topmost = native->IsTopmost();
  });
  return state;
}

ControlState DialogTest::ControlOf(const std::u16string& window, const std::u16string& control) {
  ControlState state;
  host->WithWindow(window, [&](SkinUI::WindowBase* w) {
    if (!w) return;
    // Layout runs first so pos reflects any pending changes.
    w->Manager().LayoutIfNeeded();
    if (SkinUI::Control* c = w->FindControl(control)) {
      state.exists = true;
      state.shown = c->IsShownInWindow();
      state.pos = c->GetPos();
      state.text = c->GetText();
    }
  });
  return state;
}

std::string DialogTest::Photo(const std::u16string& window, const std::string& name) {
  const std::string dir = NUV_BINARY_DIR "/tests/ui/photos/";
  std::filesystem::create_directories(dir);
  const std::string path = dir + name + ".png";
  // The path is returned even if the snapshot fails; the failure is only recorded.
  EXPECT_TRUE(host->Snapshot(path, window)) << name;
  return path;
}

}  // namespace dialog_harness
