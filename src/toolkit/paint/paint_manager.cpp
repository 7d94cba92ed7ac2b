/*
 * Owns one window's control tree and routes the host's size changes, input, painting and timers to
 * it. Input first hit-tests through FindControlAt, which lays the tree out when needed. The
 * focused, hot, captured and popup controls are plain pointers, so controls must clear them
 * through ForgetControl or ReleaseStates before they go away. Invalidate grows a single dirty
 * rectangle and reports each piece to the host's handler. Render lays the tree out, then paints
 * the background, the root and any open combo list in that order. Timers live in a TimerState
 * shared with the loop's callbacks, so a tick can tell that its manager or timer is gone.
 */
#include "toolkit/paint/paint_manager.h"

#include <cairo.h>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "toolkit/archive/image_cache.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/container.h"
#include "toolkit/host/host.h"
#include "toolkit/messages.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/text_renderer.h"
#include "toolkit/window/message_loop.h"

namespace SkinUI {

// The timers of one manager. Ticks run on the loop's thread and check here that the timer
// still exists and the manager is alive before they notify.
struct TimerState {
  // SetTimer and KillTimer may run on other threads while ticks read the state, so both the
  // manager pointer and the map are accessed only under this lock.
  std::mutex lock;  // guards every member
  PaintManager* manager = nullptr;
  // The key pairs a control with its id, so equal ids on different controls are separate timers.
  std::map<std::pair<Control*, uint32_t>, MessageLoop::TimerId> timers;
};

namespace {

UiEvent MakeEvent(UiEventType type, Point point = {}) {
  UiEvent e;
  e.type = type;
  e.point = point;
  return e;
}

// This also returns true when control is ancestor itself.
bool IsInside(const Control* control, const Control* ancestor) {
  for (const Control* c = control; c; c = c->GetParent())
    if (c == ancestor) return true;
  return false;
}

}  // namespace

PaintManager::PaintManager(MessageLoop* loop)
    : images_(std::make_shared<ImageCache>()),
      loop_(loop ? loop : &MessageLoop::Current()),
      timers_(std::make_shared<TimerState>()) {
  // Ticks reach the manager only through this pointer, and the destructor sets it to null.
  timers_->manager = this;
}

PaintManager::~PaintManager() {
  {
    // Because the pointer is cleared under the lock, a tick that takes the lock afterwards sees
    // null and does not notify.
    std::lock_guard<std::mutex> hold(timers_->lock);
    timers_->manager = nullptr;
    for (auto& [key, id] : timers_->timers) loop_->RemoveTimer(id);
    timers_->timers.clear();
  }
  // Controls tell the manager when they go; it is going itself.
  focus_ = hot_ = capture_ = popup_ = nullptr;
  sink_ = nullptr;
  root_.reset();
}

void PaintManager::AttachRoot(std::unique_ptr<Control> root, WindowSkin skin) {
  // The state pointers point into the old tree, so they are cleared before that tree is destroyed.
  focus_ = hot_ = capture_ = popup_ = nullptr;
  root_.reset();
  skin_ = std::move(skin);
  root_ = std::move(root);
  if (root_) root_->Attach(this, nullptr);
  // A new tree has never been laid out, so NeedUpdate forces a layout and a full repaint.
  NeedUpdate();
}

void PaintManager::SetImages(std::shared_ptr<ImageCache> images) {
  images_ = std::move(images);
  InvalidateAll();
}

void PaintManager::Walk(Control& control, const std::function<void(Control&)>& visit) const {
  visit(control);
  if (auto* container = dynamic_cast<Container*>(&control))
    for (const auto& child : container->Children()) Walk(*child, visit);
}

Control* PaintManager::FindControl(std::u16string_view name) const {
  // An empty name never matches, even though unnamed controls would compare equal to it.
  if (!root_ || name.empty()) return nullptr;
  // Depth first, stopping at the first match.
  std::vector<Control*> stack{root_.get()};
  while (!stack.empty()) {
    Control* c = stack.back();
    stack.pop_back();
    if (c->GetName() == name) return c;
    if (auto* container = dynamic_cast<Container*>(c)) {
      const auto& children = container->Children();
      // Children are pushed in reverse so the first child is popped first, which keeps tree order,
      // the same order as Walk.
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
  }
  return nullptr;
}

Control* PaintManager::FindAt(Control& control, Point point, const Rect& clip) const {
  if (!control.IsVisible()) return nullptr;
  // The clip narrows at each level, so a child that sticks out of its parent cannot be hit outside
  // the parent's area.
  const Rect area = control.GetPos().Intersect(clip);
  if (!area.Contains(point)) return nullptr;
  if (auto* container = dynamic_cast<Container*>(&control)) {
    const auto& children = container->Children();
    // The last child paints on top, so it is tested first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (Control* found = FindAt(**it, point, area)) return found;
  }
  // A control that is not mouse-enabled returns nullptr. The search then goes on with its earlier
  // siblings and then its parent.
  return control.IsMouseEnabled() ? &control : nullptr;
}

Control* PaintManager::FindControlAt(Point point) const {
  const Rect client{0, 0, clientSize_.cx, clientSize_.cy};
  if (!client.Contains(point) || !root_) return nullptr;
  // Layout runs first so positions match the current client size. The const_cast is needed because
  // layout changes the manager.
  const_cast<PaintManager*>(this)->LayoutIfNeeded();
  // An open drop list can reach beyond its combo's own rectangle, so it is checked before the
  // tree.
  if (auto* combo = dynamic_cast<Combo*>(popup_); combo && combo->DropRect().Contains(point))
    return popup_;
  Control* found = FindAt(*root_, point, client);
  // The root is returned even when it is not mouse-enabled, so any point inside the client area
  // hits something.
  return found ? found : root_.get();
}

void PaintManager::SetClientSize(Size size) {
  // An unchanged size causes no relayout or repaint.
  if (size == clientSize_) return;
  clientSize_ = size;
  NeedUpdate();
}

void PaintManager::NeedUpdate() {
  needUpdate_ = true;
  InvalidateAll();
}

void PaintManager::Invalidate(const Rect& rect) {
  // The rectangle is clipped to the client area. For example, {-10,-10,50,50} in a 100x100 client
  // becomes {0,0,50,50}.
  const Rect r = rect.Intersect({0, 0, clientSize_.cx, clientSize_.cy});
  if (r.IsEmpty()) return;
  // The union is one bounding rectangle, so two small areas far apart become one rectangle that
  // covers both and the space between them.
  dirty_ = dirty_.Union(r);
  if (onInvalidate_) onInvalidate_(r);
}

void PaintManager::InvalidateAll() {
  Invalidate({0, 0, clientSize_.cx, clientSize_.cy});
}

Rect PaintManager::TakeDirtyRect() {
  return std::exchange(dirty_, Rect{});
}

void PaintManager::SetInvalidateHandler(std::function<void(const Rect&)> handler) {
  onInvalidate_ = std::move(handler);
}

void PaintManager::SetLayoutHandler(std::function<void()> handler) {
  onLayout_ = std::move(handler);
}

void PaintManager::LayoutIfNeeded() {
  if (!needUpdate_) return;
  // The flag is cleared before the layout runs, so a NeedUpdate raised during layout schedules
  // another layout.
  needUpdate_ = false;
  if (root_) root_->SetPos({0, 0, clientSize_.cx, clientSize_.cy});
  if (onLayout_) onLayout_();
}

void PaintManager::Render(cairo_t* cr, const Rect& clip) {
  LayoutIfNeeded();
  // Pictures are picked for the surface being painted: a window moved to a display of another
  // scale repaints with the matching ones, whatever the host said when the window was made.
  scale_ = DeviceScaleOf(cr);
  const Rect area = clip.Intersect({0, 0, clientSize_.cx, clientSize_.cy});
  if (area.IsEmpty()) return;
  Painter painter(cr, *this, area);
  // The background fill is skipped when the root reports that it covers the whole area itself.
  if (!root_ || !root_->HidesBelow(painter, area)) painter.FillRect(area, skin_.bkColor);
  if (root_ && root_->IsVisible()) root_->Paint(painter);
  // The drop list is painted last so it lies above the whole tree.
  if (auto* combo = dynamic_cast<Combo*>(popup_)) combo->PaintDropList(painter);
}

int PaintManager::DeviceScaleOf(cairo_t* cr) {
  // The context's transformation (the off-screen host scales it) times the surface's own device
  // scale (GTK's window surfaces carry it; the transformation leaves it out).
  double dx = 1, dy = 0;
  // This maps one user unit along x. A context scaled by 2 gives (2,0), whose length is 2.
  cairo_user_to_device_distance(cr, &dx, &dy);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
  // The threshold is 1.5: a scale of 1.25 gives 1, while 1.5 or 3 gives 2.
  return std::hypot(dx, dy) * sx >= 1.5 ? 2 : 1;
}

void PaintManager::SetScale(int scale) {
  // The scale is clamped to 1 or 2: values of 1 or less give 1, and 3 gives 2.
  scale_ = scale >= 2 ? 2 : 1;
  InvalidateAll();
}

Size PaintManager::MeasureText(int font, std::u16string_view text, int wrapWidth, bool rich) const {
  return SkinUI::MeasureText(skin_.fonts, font, text, wrapWidth, rich);
}

void PaintManager::SetFocus(Control* control) {
  // Setting the same control again sends no events.
  if (control == focus_) return;
  Control* old = focus_;
  focus_ = control;
  if (old) {
    UiEvent e = MakeEvent(UiEventType::KillFocus);
    old->DoEvent(e);
    old->Invalidate();
    SendNotify(old, kNotifyKillFocus);
  }
  // The killfocus handler may have moved the focus on.
  if (focus_ != control) return;
  if (control) {
    UiEvent e = MakeEvent(UiEventType::SetFocus);
    control->DoEvent(e);
    control->Invalidate();
    SendNotify(control, kNotifySetFocus);
  } else {
    // With no focused control there is no caret, so its rectangle is emptied.
    caretRect_ = {};
  }
}

bool PaintManager::MoveFocus(bool forward) {
  if (!root_) return false;
  LayoutIfNeeded();
  const Rect client{0, 0, clientSize_.cx, clientSize_.cy};
  std::vector<Control*> stops;
  Walk(*root_, [&](Control& c) {
    // Only focusable, enabled, shown controls that overlap the client area become tab stops,
    // listed in tree order.
    if (c.IsFocusable() && c.IsEnabled() && c.IsShownInWindow() &&
        !c.GetPos().Intersect(client).IsEmpty())
      stops.push_back(&c);
  });
  if (stops.empty()) return false;
  // When the focus is not among the stops, forward starts at the first stop and backward at the
  // last.
  size_t next = forward ? 0 : stops.size() - 1;
  for (size_t i = 0; i < stops.size(); ++i) {
    if (stops[i] != focus_) continue;
    // The index wraps around. With 3 stops, forward from index 2 gives 0, and backward from index
    // 0 gives 2.
    next = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
    break;
  }
  // Keyboard focus shows the focus ring; a mouse press turns it off again.
  focusVisible_ = true;
  SetFocus(stops[next]);
  return true;
}

void PaintManager::UpdateHot(Point point) {
  Control* now = FindControlAt(point);
  if (now == hot_) return;
  Control* old = hot_;
  hot_ = now;
  if (old) {
    UiEvent e = MakeEvent(UiEventType::MouseLeave, point);
    old->DoEvent(e);
  }
  // The MouseLeave handler may have changed hot_, and then the new control gets no MouseEnter.
  if (now && now == hot_) {
    UiEvent e = MakeEvent(UiEventType::MouseEnter, point);
    now->DoEvent(e);
  }
}

void PaintManager::OnMouseMove(Point point) {
  UiEvent e = MakeEvent(UiEventType::MouseMove, point);
  // While a control holds the capture, it gets every move and the hot control stays frozen.
  if (capture_) {
    capture_->DoEvent(e);
    return;
  }
  UpdateHot(point);
  if (hot_) hot_->DoEvent(e);
}

void PaintManager::OnMouseLeave() {
  // While the mouse is captured, leaving the window keeps the hot control as it is.
  if (capture_ || !hot_) return;
  Control* old = hot_;
  hot_ = nullptr;
  UiEvent e = MakeEvent(UiEventType::MouseLeave);
  old->DoEvent(e);
}

void PaintManager::OnButtonDown(Point point, int clicks) {
  Control* target = FindControlAt(point);
  // With a list open, a press anywhere but the list closes the list and reaches no control.
  if (popup_ && target != popup_) {
    // A press outside an open list closes it and goes no further.
    if (auto* combo = dynamic_cast<Combo*>(popup_)) combo->SetDropped(false);
    return;
  }
  // A press on a disabled control changes neither the focus nor the capture.
  if (!target || !target->IsEnabled()) return;
  focusVisible_ = false;
  // A press on a control that cannot take focus clears the focus, except on the open list, which
  // leaves the focus with its combo.
  if (target->IsFocusable())
    SetFocus(target);
  else if (target != popup_)
    SetFocus(nullptr);
  // The capture makes moves and the release reach this control even outside its rectangle.
  capture_ = target;
  UiEvent e = MakeEvent(UiEventType::ButtonDown, point);
  e.clicks = clicks;
  target->DoEvent(e);
}

void PaintManager::OnButtonUp(Point point) {
  // A release goes to the control that holds the capture, or otherwise to the control under the
  // point. The capture ends in either case.
  Control* target = capture_ ? capture_ : FindControlAt(point);
  capture_ = nullptr;
  if (target && popup_ == target) {
    // A release over the open list picks; the box's own release (the press that opened it)
    // goes to the box.
    UiEvent e = MakeEvent(UiEventType::ButtonUp, point);
    target->DoEvent(e);
  } else if (target) {
    UiEvent e = MakeEvent(UiEventType::ButtonUp, point);
    target->DoEvent(e);
  }
  // The hot control was frozen while the capture was held, so it is found again at the release
  // point.
  UpdateHot(point);
}

void PaintManager::OnScroll(Point point, int delta) {
  Control* target = FindControlAt(point);
  if (!target || !target->IsEnabled()) return;
  UiEvent e = MakeEvent(UiEventType::Scroll, point);
  e.delta = delta;
  target->DoEvent(e);
}

bool PaintManager::OnKeyDown(uint32_t key, int64_t modifiers) {
  // A disabled or hidden focused control gets no keys, but Tab still moves the focus.
  if (focus_ && focus_->IsEnabled() && focus_->IsShownInWindow()) {
    UiEvent e = MakeEvent(UiEventType::KeyDown);
    e.key = key;
    e.modifiers = modifiers;
    focus_->DoEvent(e);
    if (e.handled) return true;
  }
  // Tab together with Ctrl or Alt is left unused; Shift+Tab moves backward.
  if (key == kVkTab && !(modifiers & (kModControl | kModAlt)))
    return MoveFocus(!(modifiers & kModShift));
  return false;
}

void PaintManager::OnText(std::u16string_view text) {
  // Empty text is dropped.
  if (!focus_ || !focus_->IsEnabled() || !focus_->IsShownInWindow() || text.empty()) return;
  UiEvent e = MakeEvent(UiEventType::Text);
  e.text = std::u16string(text);
  focus_->DoEvent(e);
}

bool PaintManager::SetTimer(Control* control, uint32_t id, uint32_t elapseMs) {
  // A null control or a zero interval is refused.
  if (!control || elapseMs == 0) return false;
  // The callback holds only a weak pointer, so it does not keep the state alive, and it returns
  // once the state is gone.
  std::weak_ptr<TimerState> weak = timers_;
  std::lock_guard<std::mutex> hold(timers_->lock);
  auto key = std::make_pair(control, id);
  // Setting the same key again removes the old loop timer before adding the new one, which
  // restarts it.
  if (auto it = timers_->timers.find(key); it != timers_->timers.end()) {
    loop_->RemoveTimer(it->second);
    timers_->timers.erase(it);
  }
  const MessageLoop::TimerId timer =
      loop_->AddTimer(std::chrono::milliseconds(elapseMs), [weak, key] {
        std::shared_ptr<TimerState> state = weak.lock();
        if (!state) return;
        PaintManager* manager = nullptr;
        {
          std::lock_guard<std::mutex> hold(state->lock);
          // A timer killed after its tick was queued is no longer in the map, so it sends no
          // notification.
          if (!state->manager || !state->timers.count(key)) return;
          manager = state->manager;
        }
        // Ticks run on the UI thread, where controls are deleted: the control still exists.
        manager->SendNotify(key.first, kNotifyTimer, key.second);
      });
  // The lock is still held here, so a tick on another thread waits and then finds the key.
  timers_->timers[key] = timer;
  return true;
}

bool PaintManager::KillTimer(Control* control, uint32_t id) {
  std::lock_guard<std::mutex> hold(timers_->lock);
  auto it = timers_->timers.find({control, id});
  // An unknown timer returns false.
  if (it == timers_->timers.end()) return false;
  loop_->RemoveTimer(it->second);
  timers_->timers.erase(it);
  return true;
}

void PaintManager::KillTimers(Control* control) {
  std::lock_guard<std::mutex> hold(timers_->lock);
  // erase returns the next iterator, so the loop advances only when it keeps an entry.
  for (auto it = timers_->timers.begin(); it != timers_->timers.end();) {
    if (it->first.first == control) {
      loop_->RemoveTimer(it->second);
      it = timers_->timers.erase(it);
    } else {
      ++it;
    }
  }
}

void PaintManager::SendNotify(Control* sender, const char* type, uint64_t wParam, int64_t lParam) {
  // Without a sink, notifications are dropped.
  if (!sink_) return;
  Notification n;
  n.type = type;
  n.sender = sender;
  n.wParam = wParam;
  n.lParam = lParam;
  sink_->Notify(n);
}

void PaintManager::ForgetControl(Control* control) {
  // Only exact matches are cleared here, unlike ReleaseStates, which also covers descendants.
  if (focus_ == control) focus_ = nullptr;
  if (hot_ == control) hot_ = nullptr;
  if (capture_ == control) capture_ = nullptr;
  if (popup_ == control) popup_ = nullptr;
  KillTimers(control);
}

void PaintManager::ReleaseStates(Control* control) {
  // IsInside covers the control itself and every descendant of it.
  if (hot_ && IsInside(hot_, control)) hot_ = nullptr;
  if (capture_ && IsInside(capture_, control)) capture_ = nullptr;
  if (popup_ && IsInside(popup_, control)) {
    // popup_ is cleared first, and then the list is closed.
    Control* combo = popup_;
    popup_ = nullptr;
    if (auto* c = dynamic_cast<Combo*>(combo)) c->SetDropped(false);
  }
  // The focus goes through SetFocus so that killfocus is sent; the other states are cleared
  // without events.
  if (focus_ && IsInside(focus_, control)) SetFocus(nullptr);
}

std::u16string PaintManager::ClipboardText() const {
  return CurrentHost().ClipboardText();
}

void PaintManager::SetClipboardText(std::u16string_view text) const {
  CurrentHost().SetClipboardText(text);
}

}  // namespace SkinUI
