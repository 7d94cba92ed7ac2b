/*
 * Implements a skinned top-level window whose native window comes from the current host, and whose
 * control tree and input go through the paint manager. Other threads and queued tasks learn
 * whether the window still exists through a shared WindowLiveness record. Create builds the skin,
 * makes the native window, marks the record alive, registers a random handle in a process-wide
 * registry and opens a socket under it. Destroy undoes these steps and ends with OnFinalMessage.
 * Every task queued on the message loop captures the record rather than the window, and checks its
 * alive flag before touching the window, so work queued before Destroy does nothing; cross-thread
 * Send and Invoke block on the record's condition variable.
 */
#include "toolkit/window/window_base.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "log/simple_log.h"
#include "platform/os/random.h"
#include "platform/os/window_socket.h"
#include "toolkit/archive/image_cache.h"
#include "toolkit/archive/skin_resources.h"
#include "toolkit/skin/skin_builder.h"
#include "toolkit/window/message_loop.h"
#include "toolkit/window/socket_bridge.h"
#include "xml/utf.h"

namespace SkinUI {

// What tasks and other threads hold of a window: whether it still takes messages, the object,
// and its window timers.
struct WindowLiveness {
  // Held only briefly: the window pointer is read under it, but queued tasks then use the window
  // after releasing it.
  std::mutex lock;  // guards every member
  // Notified when alive drops to false and when a queued Send or Invoke task finishes, so blocked
  // callers re-check their wait predicates.
  std::condition_variable changed;
  bool alive = true;
  WindowBase* window = nullptr;
  // Keyed by the caller's timer id, so setting an id again replaces its loop timer; Destroy
  // removes every entry under the lock.
  std::map<uint32_t, MessageLoop::TimerId> timers;
};

namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;  // guards Registry()
  return lock;
}

// Maps each registered handle to its record; entries are added in Create and StartSocket and
// erased in Destroy, the destructor and StartSocket retries.
std::map<uint32_t, std::shared_ptr<WindowLiveness>>& Registry() {
  static std::map<uint32_t, std::shared_ptr<WindowLiveness>> windows;
  return windows;
}

// Returns a shared owner of the record, so the caller can still lock and read it after the
// registry entry is erased; nullptr for an unknown handle.
std::shared_ptr<WindowLiveness> Lookup(uint32_t handle) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto it = Registry().find(handle);
  return it == Registry().end() ? nullptr : it->second;
}

// A random handle that no window of this process holds (the socket tells whether another
// process holds it); positive as a signed number, since handles travel in decimal. Hold
// RegistryLock.
uint32_t FreeHandleLocked() {
  // Retries until the value misses every registered handle; bits 5 to 30 vary, giving 2^26
  // possible values.
  for (;;) {
    uint32_t handle = 0;
    nuv::os::FillRandom(&handle, sizeof(handle));
    // Clears bit 31 and the low four bits, then forces bit 4, so the result is never 0 (the "no
    // window" handle): a random 0 becomes 0x10 and 0xFFFFFFFF becomes 0x7FFFFFF0.
    handle = (handle & 0x7FFFFFF0u) | 0x10u;
    if (!Registry().count(handle)) return handle;
  }
}

bool IsAlive(const std::shared_ptr<WindowLiveness>& alive) {
  std::lock_guard<std::mutex> hold(alive->lock);
  return alive->alive;
}

}  // namespace

// The record exists from construction so tasks can capture it even before Create, and it points
// back at this object for its whole life.
WindowBase::WindowBase() : alive_(std::make_shared<WindowLiveness>()) {
  alive_->window = this;
  alive_->alive = false;  // until Create
}

// Repeats Destroy's teardown when the object dies with a native window still open, but runs no
// OnFinalMessage and no modal bookkeeping.
WindowBase::~WindowBase() {
  if (native_) {
    // Destroyed without Destroy: no final message for a half-destroyed object.
    {
      std::lock_guard<std::mutex> hold(alive_->lock);
      alive_->alive = false;
    }
    // Waiting Send and Invoke callers on other threads see alive false and stop waiting.
    alive_->changed.notify_all();
    StopSocket();
    {
      std::lock_guard<std::mutex> hold(RegistryLock());
      Registry().erase(handle_);
    }
    native_->Destroy();
    native_.reset();
  }
}

// No custom controls by default, so the skin builder makes every element itself.
std::unique_ptr<Control> WindowBase::CreateControl(std::u16string_view) {
  return nullptr;
}

int64_t WindowBase::HandleMessage(const Message&, bool& handled) {
  handled = false;
  return 0;
}

HitArea WindowBase::HitTest(Point clientPoint) {
  const Rect& caption = manager_.Skin().caption;
  // A caption bottom of 0 or less means the skin has no caption strip. The strip's right edge is
  // measured in from the client's right side: with a client width of 500 and caption left 0, top
  // 0, right 40, bottom 30, points with x 0 to 459 and y 0 to 29 are inside.
  if (caption.bottom <= 0) return HitArea::Client;
  const Size client = manager_.GetClientSize();
  const bool inStrip = clientPoint.y >= caption.top && clientPoint.y < caption.bottom &&
                       clientPoint.x >= caption.left && clientPoint.x < client.cx - caption.right;
  if (!inStrip) return HitArea::Client;
  Control* control = manager_.FindControlAt(clientPoint);
  // A control under the point keeps the press unless it answers the Container interface; empty
  // space and containers drag the window.
  if (control && !control->GetInterface(u"Container")) return HitArea::Client;
  return HitArea::Caption;
}

uint32_t WindowBase::Create(WindowBase* owner, std::u16string title, const CreateParams& params) {
  // A second Create on a live window returns its handle and changes nothing.
  if (native_) return handle_;
  // Windows live on one thread: the first window's, unless the loop was bound before.
  MessageLoop::Current().BindIfUnbound();
  owner_ = owner;
  title_ = std::move(title);
  // The skin comes first so its size, layering and opacity can shape the native window.
  BuildSkin();

  const WindowSkin& skin = manager_.Skin();
  Rect rect = params.rect;
  // A skin size with both sides positive replaces the requested size but keeps the requested
  // position.
  if (skin.size.cx > 0 && skin.size.cy > 0)
    rect = Rect::FromXYWH(rect.left, rect.top, skin.size.cx, skin.size.cy);
  NativeWindowParams native;
  native.title = title_;
  native.rect = rect;
  native.owner = owner;
  native.layered = skin.layered;
  native.opacity = skin.opacity;
  native.topmost = params.topmost;
  native.toolWindow = params.toolWindow;
  native.dialog = params.dialog;
  native_ = CurrentHost().CreateNativeWindow(*this, native);
  // On failure the record stays not alive and no handle is registered, so Post and Send keep
  // refusing.
  if (!native_) {
    NUV_LOG(1, "[ERROR] toolkit: no native window for %s", WideToUtf8(ClassName()).c_str());
    return 0;
  }
  rect_ = rect;
  manager_.SetScale(native_->Scale());
  manager_.SetClientSize({rect.Width(), rect.Height()});
  manager_.SetNotifySink(this);
  // Both handlers capture this; Destroy clears them before releasing the native window.
  manager_.SetInvalidateHandler([this](const Rect& r) {
    if (native_) native_->Invalidate(r);
  });
  manager_.SetLayoutHandler([this] {
    if (native_) native_->SyncNativeChildren();
  });

  {
    // Marked alive before the handle is published, so anyone who finds the handle in the registry
    // can reach the window.
    std::lock_guard<std::mutex> hold(alive_->lock);
    alive_->alive = true;
  }
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    handle_ = FreeHandleLocked();
    Registry()[handle_] = alive_;
  }
  // May swap handle_ for another free one, which is why the handle is returned only after this
  // call.
  StartSocket();

  InitWindow();
  std::shared_ptr<WindowLiveness> alive = alive_;
  // Posted, not delivered inline, so the notification arrives after InitWindow and the optional
  // Show, and is dropped if the window dies first.
  MessageLoop::Current().Post([alive] {
    if (!IsAlive(alive)) return;
    WindowBase* window = alive->window;
    window->manager_.SendNotify(nullptr, kNotifyWindowInit);
  });
  if (params.visible) Show(ShowCommand::Show);
  return handle_;
}

void WindowBase::BuildSkin() {
  const std::u16string folder = SkinFolder();
  std::u16string path = folder;
  // Joins folder and file with exactly one slash: folder "skins" and file "skin.xml" give
  // "skins/skin.xml", and an empty folder gives just the file name.
  if (!path.empty() && path.back() != u'/') path.push_back(u'/');
  path += SkinFile();
  const std::string name = WideToUtf8(path);
  std::optional<std::string> bytes = SkinResources::Get().ReadFile(name);
  if (!bytes) {
    NUV_LOG(2, "[WARN] toolkit: skin %s not found; the window stays empty", name.c_str());
    return;
  }
  const std::u16string text = Utf8ToWide(*bytes);
  std::optional<BuiltSkin> built = SkinUI::BuildSkin(
      text, name, [this](std::u16string_view kind) { return CreateControl(kind); });
  if (!built) return;
  manager_.AttachRoot(std::move(built->root), std::move(built->window));
}

void WindowBase::StartSocket() {
  auto bridge = std::make_unique<WindowSocketBridge>(*this);
  // A handle another process listens on is taken: pick another.
  for (int tries = 0; tries < 8; ++tries) {
    if (bridge->Start(handle_, WideToUtf8(ClassName()), WideToUtf8(title_))) {
      socket_ = std::move(bridge);
      return;
    }
    // Erase and insert happen under one hold of the lock, so no lookup finds the window under both
    // handles or under neither.
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(handle_);
    handle_ = FreeHandleLocked();
    Registry()[handle_] = alive_;
  }
  // After eight failed starts the window keeps its last handle and lives on without a socket.
  NUV_LOG(2, "[WARN] toolkit: window %s has no socket; other processes cannot reach it",
          WideToUtf8(ClassName()).c_str());
}

void WindowBase::StopSocket() {
  if (socket_) socket_->Stop();
  socket_.reset();
}

void WindowBase::Close(int result) {
  // In a modal loop Close only records the result; ShowModal destroys the window once the loop
  // ends.
  if (modal_) {
    modalResult_ = result;
    modalDone_ = true;
    MessageLoop::Current().Post([] {});  // the modal loop looks at modalDone_ again
    return;
  }
  // Later, not here: the caller may be a handler of one of this window's controls.
  std::shared_ptr<WindowLiveness> alive = alive_;
  MessageLoop::Current().Post([alive] {
    // Checked again when the task runs, so a window destroyed in the meantime is not reached.
    if (IsAlive(alive)) alive->window->Destroy();
  });
}

void WindowBase::Destroy() {
  // Repeated calls stop here, because native_ is reset below.
  if (!native_) return;
  {
    std::lock_guard<std::mutex> hold(alive_->lock);
    alive_->alive = false;
    // Timers are removed under the same lock SetWindowTimer takes, so no timer can be added once
    // the window is marked dead.
    for (auto& [id, timer] : alive_->timers) MessageLoop::Current().RemoveTimer(timer);
    alive_->timers.clear();
  }
  alive_->changed.notify_all();  // wakes threads waiting in Send
  StopSocket();
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(handle_);
  }
  // Lets a ShowModal loop end when the window is destroyed some other way; ShowModal's own Destroy
  // afterwards returns at once.
  if (modal_) modalDone_ = true;
  // Cleared before the native window is released, so a later invalidation or layout does not call
  // into it.
  manager_.SetInvalidateHandler({});
  manager_.SetLayoutHandler({});
  native_->Destroy();
  native_.reset();
  handle_ = 0;
  OnFinalMessage();  // may delete this
}

int WindowBase::ShowModal() {
  if (!native_) return 0;
  modal_ = true;
  modalDone_ = false;
  modalResult_ = 0;
  // The owner ignores input for the whole nested loop, and is re-enabled and activated afterwards.
  if (owner_) owner_->SetEnabled(false);
  Show(ShowCommand::Show);
  CurrentHost().RunModalLoop([this] { return modalDone_; });
  modal_ = false;
  if (owner_) {
    owner_->SetEnabled(true);
    if (owner_->IsVisible()) owner_->Activate();
  }
  // Read into a local before Destroy, since nothing may touch the object after it.
  const int result = modalResult_;
  Destroy();  // may delete this
  return result;
}

WindowBase* WindowBase::FromHandle(uint32_t handle) {
  // Both checks matter: Destroy marks the record dead before erasing it, so a registered record
  // can already be dead.
  std::shared_ptr<WindowLiveness> alive = Lookup(handle);
  if (!alive) return nullptr;
  std::lock_guard<std::mutex> hold(alive->lock);
  return alive->alive ? alive->window : nullptr;
}

// Copies the records out under RegistryLock, then locks each record alone, so the two kinds of
// lock are never held together.
std::vector<WindowBase*> WindowBase::LiveWindows() {
  std::vector<std::shared_ptr<WindowLiveness>> all;
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    for (const auto& [handle, alive] : Registry()) all.push_back(alive);
  }
  std::vector<WindowBase*> windows;
  for (const auto& alive : all) {
    std::lock_guard<std::mutex> hold(alive->lock);
    if (alive->alive && alive->window) windows.push_back(alive->window);
  }
  return windows;
}

void WindowBase::Show(ShowCommand command) {
  if (native_) native_->Show(command);
}

void WindowBase::ShowWindow(bool show, bool takeFocus) {
  Show(show ? (takeFocus ? ShowCommand::Show : ShowCommand::ShowNoActivate) : ShowCommand::Hide);
}

bool WindowBase::IsVisible() const {
  return native_ && native_->IsVisible();
}
bool WindowBase::IsMinimized() const {
  return native_ && native_->IsMinimized();
}

Rect WindowBase::GetWindowRect() const {
  // Before Create and after Destroy, this is the last rectangle seen.
  return native_ ? native_->GetRect() : rect_;
}

void WindowBase::MoveWindow(int x, int y) {
  const Rect r = GetWindowRect();
  SetWindowRect(Rect::FromXYWH(x, y, r.Width(), r.Height()));
}

void WindowBase::ResizeClient(int width, int height) {
  const Rect r = GetWindowRect();
  SetWindowRect(Rect::FromXYWH(r.left, r.top, width, height));
}

void WindowBase::SetWindowRect(const Rect& rect) {
  if (!native_) return;
  // Compared with the new rectangle so that only real changes produce HostResized and HostMoved: a
  // pure move delivers kWmMove with no resize.
  const Rect old = GetWindowRect();
  native_->SetRect(rect);
  if (rect.Width() != old.Width() || rect.Height() != old.Height())
    HostResized({rect.Width(), rect.Height()});
  if (rect.left != old.left || rect.top != old.top) HostMoved({rect.left, rect.top});
}

void WindowBase::CenterWindow() {
  const Rect r = GetWindowRect();
  // Defaults to the whole screen; an owner with a native window replaces it. A 400-wide window
  // over a 1000-wide owner at left 100 lands at 100 + (1000 - 400) / 2 = 400.
  Rect area{0, 0, ScreenSize().cx, ScreenSize().cy};
  if (owner_ && owner_->IsCreated()) area = owner_->GetWindowRect();
  MoveWindow(area.left + (area.Width() - r.Width()) / 2,
             area.top + (area.Height() - r.Height()) / 2);
}

void WindowBase::CenterOnScreen() {
  const Size screen = ScreenSize();
  const Rect r = GetWindowRect();
  if (screen.cx == 0 || screen.cy == 0) return;
  const int x = (screen.cx - r.Width()) / 2, y = (screen.cy - r.Height()) / 2;
  // A 2000-wide window on a 1920-wide screen gives x = -40, so the window stays where it is.
  if (x < 0 || y < 0) return;
  MoveWindow(x, y);
}

Size WindowBase::ScreenSize() const {
  return CurrentHost().ScreenSize();
}

void WindowBase::SetTopmost(bool topmost) {
  if (native_) native_->SetTopmost(topmost);
}

void WindowBase::SetTitle(std::u16string title) {
  title_ = std::move(title);
  if (native_) native_->SetTitle(title_);
  // The socket republishes the title so other processes' title queries stay current.
  if (socket_) socket_->SetTitle(WideToUtf8(title_));
}

bool WindowBase::SetIcon(int iconResourceId) {
  std::vector<IconImage> icon = LoadIconGroup(iconResourceId);
  if (icon.empty() || !native_) return false;
  native_->SetIcon(icon);
  return true;
}

void WindowBase::Activate() {
  if (native_) native_->Activate();
}

bool WindowBase::HasFocus() const {
  return native_ && native_->HasFocus();
}

void WindowBase::SetEnabled(bool enabled) {
  // Stored even without a native window; the Host input handlers check it, so a disabled owner
  // during ShowModal ignores mouse and keys.
  enabled_ = enabled;
  if (native_) native_->SetEnabled(enabled);
}

void WindowBase::SetTaskbarProgress(TaskbarState state, int percent) {
  if (native_) native_->SetTaskbarProgress(state, percent);
}

bool WindowBase::AddTrayIcon(const TrayIconData& data) {
  return native_ && CurrentHost().AddTrayIcon(*this, data);
}

bool WindowBase::ModifyTrayIcon(const TrayIconData& data) {
  return native_ && CurrentHost().ModifyTrayIcon(*this, data);
}

void WindowBase::RemoveTrayIcon(uint32_t id) {
  CurrentHost().RemoveTrayIcon(*this, id);
}

uint32_t WindowBase::TrackPopupMenu(const std::vector<MenuItem>& items, Point screenPoint) {
  const uint32_t chosen = CurrentHost().TrackPopupMenu(*this, items, screenPoint);
  // The chosen id reaches HandleMessage as kWmCommand before this returns, and only while the
  // native window exists.
  if (chosen != 0 && native_) Send(kWmCommand, chosen);
  return chosen;
}

std::optional<std::u16string> WindowBase::PickFolder(std::u16string_view title,
                                                     std::u16string_view initialFolder) {
  return CurrentHost().PickFolder(this, title, initialFolder);
}

bool WindowBase::SetWindowTimer(uint32_t id, uint32_t elapseMs) {
  if (elapseMs == 0) return false;
  std::shared_ptr<WindowLiveness> alive = alive_;
  std::lock_guard<std::mutex> hold(alive->lock);
  // Refused on a dead window, under the same lock Destroy uses to clear timers.
  if (!alive->alive) return false;
  // An existing id loses its old loop timer first, so one id has at most one timer.
  if (auto it = alive->timers.find(id); it != alive->timers.end())
    MessageLoop::Current().RemoveTimer(it->second);
  alive->timers[id] =
      MessageLoop::Current().AddTimer(std::chrono::milliseconds(elapseMs), [alive, id] {
        if (!IsAlive(alive)) return;
        Message m;
        m.id = kWmTimer;
        m.wParam = id;
        alive->window->DeliverMessage(m, nullptr);
      });
  return true;
}

// False for an id that was never set or was already killed; aliveness is not checked.
bool WindowBase::KillWindowTimer(uint32_t id) {
  std::lock_guard<std::mutex> hold(alive_->lock);
  auto it = alive_->timers.find(id);
  if (it == alive_->timers.end()) return false;
  MessageLoop::Current().RemoveTimer(it->second);
  alive_->timers.erase(it);
  return true;
}

// The subclass sees each message first, and only unhandled ones get the defaults: close requests
// go through Close, and minimise requests minimise. The result is written whether or not the
// message was handled.
void WindowBase::DeliverMessage(const Message& message, int64_t* result) {
  bool handled = false;
  const int64_t r = HandleMessage(message, handled);
  if (result) *result = r;
  if (handled) return;
  if ((message.id == kWmSysCommand && message.wParam == kScClose) || message.id == kWmClose) {
    Close(0);
  } else if (message.id == kWmSysCommand && message.wParam == kScMinimize) {
    Show(ShowCommand::Minimize);
  }
}

bool WindowBase::Post(uint32_t id, uint64_t wParam, int64_t lParam) {
  std::shared_ptr<WindowLiveness> alive = alive_;
  if (!IsAlive(alive)) return false;
  Message m;
  m.id = id;
  m.wParam = wParam;
  m.lParam = lParam;
  // The message is copied into the task, so the caller's values are not needed later.
  MessageLoop::Current().Post([alive, m] {
    if (IsAlive(alive)) alive->window->DeliverMessage(m, nullptr);
  });
  return true;
}

int64_t WindowBase::Send(uint32_t id, uint64_t wParam, int64_t lParam) {
  Message m;
  m.id = id;
  m.wParam = wParam;
  m.lParam = lParam;
  return Send(m);
}

int64_t WindowBase::Send(const Message& message) {
  std::shared_ptr<WindowLiveness> alive = alive_;
  if (!IsAlive(alive)) return 0;
  // On the loop thread the message is delivered inline, since waiting for the loop from within it
  // would never return.
  if (MessageLoop::Current().IsLoopThread()) {
    int64_t result = 0;
    DeliverMessage(message, &result);
    return result;
  }
  struct Reply {
    bool done = false;
    int64_t result = 0;
  };
  // Shared with the task so it outlives this frame; done and result are written under the record's
  // lock, the one the wait below uses.
  auto reply = std::make_shared<Reply>();
  MessageLoop::Current().Post([alive, reply, message] {
    int64_t result = 0;
    if (IsAlive(alive)) alive->window->DeliverMessage(message, &result);
    {
      std::lock_guard<std::mutex> hold(alive->lock);
      reply->done = true;
      reply->result = result;
    }
    alive->changed.notify_all();
  });
  std::unique_lock<std::mutex> hold(alive->lock);
  // Wakes on either the reply or the window dying; a dead window with no reply gives 0.
  alive->changed.wait(hold, [&] { return reply->done || !alive->alive; });
  return reply->done ? reply->result : 0;
}

void WindowBase::AfterFirstPaint(std::function<void()> task) {
  std::shared_ptr<WindowLiveness> alive = alive_;
  auto guarded = [alive, task = std::move(task)] {
    if (IsAlive(alive)) task();
  };
  // With a native window the host decides when the first paint has happened; without one the task
  // runs on the loop's next turn.
  if (native_)
    native_->AfterFirstPaint(std::move(guarded));
  else
    MessageLoop::Current().Post(std::move(guarded));
}

void WindowBase::PostTask(std::function<void()> task) {
  std::shared_ptr<WindowLiveness> alive = alive_;
  MessageLoop::Current().Post([alive, task = std::move(task)] {
    if (IsAlive(alive)) task();
  });
}

void WindowBase::Invoke(const std::function<void()>& task) {
  if (MessageLoop::Current().IsLoopThread()) {
    task();
    return;
  }
  std::shared_ptr<WindowLiveness> alive = alive_;
  // Set even when the task is skipped because the window died, so the waiter is released either
  // way.
  auto done = std::make_shared<bool>(false);
  MessageLoop::Current().Post([alive, done, task] {
    if (IsAlive(alive)) task();
    {
      std::lock_guard<std::mutex> hold(alive->lock);
      *done = true;
    }
    alive->changed.notify_all();
  });
  std::unique_lock<std::mutex> hold(alive->lock);
  alive->changed.wait(hold, [&] { return *done || !alive->alive; });
}

bool WindowBase::PostTo(uint32_t handle, uint32_t id, uint64_t wParam, int64_t lParam) {
  // Handles registered in this process go through that window's Post; any other handle goes to the
  // OS layer with only id and wParam.
  if (std::shared_ptr<WindowLiveness> alive = Lookup(handle)) {
    WindowBase* window = nullptr;
    {
      std::lock_guard<std::mutex> hold(alive->lock);
      if (alive->alive) window = alive->window;
    }
    return window && window->Post(id, wParam, lParam);
  }
  return nuv::os::PostWindowMessage(handle, id, wParam);
}

void WindowBase::HostPaint(cairo_t* cr, const Rect& clip) {
  manager_.Render(cr, clip);
}

void WindowBase::HostMouseMove(Point client) {
  if (enabled_) manager_.OnMouseMove(client);
}

void WindowBase::HostMouseLeave() {
  manager_.OnMouseLeave();
}

void WindowBase::HostButtonDown(Point client, Point screen, int clicks) {
  if (!enabled_) return;
  // A caption press never reaches the controls: a double click becomes kWmNcLButtonDblClk, and a
  // single press starts a window move.
  if (HitTest(client) == HitArea::Caption) {
    if (clicks >= 2) {
      Message m;
      m.id = kWmNcLButtonDblClk;
      DeliverMessage(m, nullptr);  // we never maximise, whatever the answer
    } else if (native_) {
      native_->BeginMoveDrag(screen);
    }
    return;
  }
  manager_.OnButtonDown(client, clicks);
}

void WindowBase::HostButtonUp(Point client) {
  if (enabled_) manager_.OnButtonUp(client);
}

void WindowBase::HostScroll(Point client, int delta) {
  if (enabled_) manager_.OnScroll(client, delta);
}

void WindowBase::HostKeyDown(uint32_t key, int64_t modifiers) {
  if (!enabled_) return;
  Message m;
  m.id = kWmKeyDown;
  m.wParam = key;
  m.lParam = modifiers;
  // The filter runs before the Alt+F4 check, so a subclass can swallow that key too.
  if (MessageFilter(m)) return;
  if (key == kVkF4 && (modifiers & kModAlt)) {
    HostCloseRequest();
    return;
  }
  manager_.OnKeyDown(key, modifiers);
}

void WindowBase::HostText(std::u16string_view text) {
  if (enabled_) manager_.OnText(text);
}

void WindowBase::HostMoved(Point topLeft) {
  rect_ = Rect::FromXYWH(topLeft.x, topLeft.y, rect_.Width(), rect_.Height());
  Message m;
  m.id = kWmMove;
  // Packs x into the low 16 bits and y into the next 16, each truncated: x = -5 and y = 20 give
  // 0xFFFB | (20 << 16) = 0x0014FFFB.
  m.lParam = static_cast<int64_t>((static_cast<uint32_t>(topLeft.x) & 0xFFFF) |
                                  ((static_cast<uint32_t>(topLeft.y) & 0xFFFF) << 16));
  DeliverMessage(m, nullptr);
}

void WindowBase::HostResized(Size client) {
  rect_ = Rect::FromXYWH(rect_.left, rect_.top, client.cx, client.cy);
  manager_.SetClientSize(client);
}

void WindowBase::HostFocusChanged(bool) {}

void WindowBase::HostCloseRequest() {
  // Goes through DeliverMessage so HandleMessage can stop the close before the default Close(0).
  Message m;
  m.id = kWmSysCommand;
  m.wParam = kScClose;
  DeliverMessage(m, nullptr);
}

void WindowBase::HostActivateRequest() {
  if (!native_) return;
  // A minimised window is restored, not just shown, before it is activated.
  native_->Show(IsMinimized() ? ShowCommand::Restore : ShowCommand::Show);
  native_->Activate();
}

int RunMessageLoop() {
  return CurrentHost().RunLoop();
}

void QuitMessageLoop(int code) {
  MessageLoop::Current().Quit(code);
}

}  // namespace SkinUI
