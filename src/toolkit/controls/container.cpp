/*
 * Keeps a container's owned children, attaches them to the window's paint manager, and places and
 * paints them. SetPos stores the container's own rectangle first. It then puts floating children
 * at fixed offsets from that corner and hands the inset-reduced inner rectangle to LayoutChildren.
 * The base class fills that rectangle child by child, and the two layouts fill it through Stack
 * along one axis. Adding, removing or resizing children only asks the manager for a new layout,
 * and Paint skips every layer under the topmost child that covers the visible area with opaque
 * pixels.
 */
#include "toolkit/controls/container.h"

#include <algorithm>

#include "toolkit/paint/paint_manager.h"
#include "toolkit/render/painter.h"
#include "toolkit/skin/attribute_values.h"

namespace SkinUI {

void* Container::GetInterface(std::u16string_view name) {
  return EqualsNoCase(name, u"Container") ? this : Control::GetInterface(name);
}

void* VerticalLayout::GetInterface(std::u16string_view name) {
  return EqualsNoCase(name, u"VerticalLayout") ? this : Container::GetInterface(name);
}

void* HorizontalLayout::GetInterface(std::u16string_view name) {
  return EqualsNoCase(name, u"HorizontalLayout") ? this : Container::GetInterface(name);
}

Control* Container::Add(std::unique_ptr<Control> child) {
  return AddAt(std::move(child), children_.size());
}

// An index past the end appends, so AddAt(child, 99) on three children puts it at index 3. A null
// child adds nothing and returns nullptr. The returned pointer stays owned by the container.
Control* Container::AddAt(std::unique_ptr<Control> child, size_t index) {
  if (!child) return nullptr;
  Control* raw = child.get();
  children_.insert(
      children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())),
      std::move(child));
  // Attach runs the child's OnAttached, which for a container attaches its own children in turn,
  // so a whole subtree gets the manager here.
  raw->Attach(manager_, this);
  NeedParentUpdate();
  return raw;
}

bool Container::Remove(Control* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() != child) continue;
    // Repaints the area the child covered before erase destroys it; the destructor then tells the
    // manager to forget it.
    child->Invalidate();
    children_.erase(it);
    NeedParentUpdate();
    return true;
  }
  return false;
}

void Container::RemoveAll() {
  children_.clear();
  NeedParentUpdate();
}

Control* Container::GetItemAt(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

// Linear search by address; -1 when the control is not a direct child.
int Container::GetItemIndex(const Control* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

void Container::SetInset(const Edges& inset) {
  inset_ = inset;
  NeedParentUpdate();
}

void Container::SetChildPadding(int padding) {
  childPadding_ = padding;
  NeedParentUpdate();
}

// A malformed inset or childpadding is logged and leaves the old value; every other name goes on
// to Control.
void Container::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (EqualsNoCase(name, u"inset")) {
    if (std::optional<Edges> e = ParseEdges(value))
      SetInset(*e);
    else
      ReportAttribute(name, value, true);
    return;
  }
  if (EqualsNoCase(name, u"childpadding")) {
    if (std::optional<int> v = ParseInt(value))
      SetChildPadding(*v);
    else
      ReportAttribute(name, value, true);
    return;
  }
  Control::SetAttribute(name, value);
}

void Container::OnAttached() {
  // Runs after this container's own Attach, passing the same manager down with this container as
  // each child's parent.
  for (auto& child : children_) child->Attach(manager_, this);
}

Rect Container::InnerRect() const {
  return {pos_.left + inset_.left, pos_.top + inset_.top, pos_.right - inset_.right,
          pos_.bottom - inset_.bottom};
}

void Container::PlaceFloating(Control& child) const {
  child.SetPos(child.GetFloatPos().Offset(pos_.left, pos_.top));
}

void Container::SetPos(const Rect& absolute) {
  // The container's own rectangle must be stored first, because PlaceFloating and InnerRect both
  // read pos_.
  Control::SetPos(absolute);
  for (auto& child : children_)
    if (child->IsFloat()) PlaceFloating(*child);
  LayoutChildren(InnerRect());
}

void Container::LayoutChildren(const Rect& inner) {
  for (auto& child : children_) {
    if (child->IsFloat() || !child->IsVisible()) continue;
    Rect r = inner;
    // Fixed sizes keep the top-left corner and never grow past the inner rectangle: inner
    // 0,0,100,50 with fixed width 30 gives 0,0,30,50, and fixed width 200 keeps the right edge at
    // 100.
    if (child->GetFixedWidth() > 0) r.right = std::min(r.right, r.left + child->GetFixedWidth());
    if (child->GetFixedHeight() > 0) r.bottom = std::min(r.bottom, r.top + child->GetFixedHeight());
    child->SetPos(r);
  }
}

// Stacks the visible non-floating children along one axis: fixed sizes first, the rest shared.
namespace {

template <bool kVertical>
void Stack(const std::vector<std::unique_ptr<Control>>& children, const Rect& inner, int padding) {
  std::vector<Control*> flow;
  for (auto& child : children)
    if (!child->IsFloat() && child->IsVisible()) flow.push_back(child.get());
  if (flow.empty()) return;
  const int total = kVertical ? inner.Height() : inner.Width();
  // Padding goes only between neighbours, so n children take n-1 gaps.
  int fixed = padding * static_cast<int>(flow.size() - 1);
  int shares = 0;
  for (Control* c : flow) {
    const int size = kVertical ? c->GetFixedHeight() : c->GetFixedWidth();
    if (size > 0)
      fixed += size;
    else
      ++shares;
  }
  // Example: vertical, inner height 100, padding 5, heights 20, 0, 0 give fixed = 10 + 20 = 30 and
  // share = 70 / 2 = 35, so the tops are 0, 25 and 65. The remainder of the division stays empty
  // at the end. When fixed sizes exceed the space, shared children get 0 and the rest run past the
  // inner rectangle.
  const int share = shares ? std::max(0, total - fixed) / shares : 0;
  int at = kVertical ? inner.top : inner.left;
  for (Control* c : flow) {
    const int fixedAlong = kVertical ? c->GetFixedHeight() : c->GetFixedWidth();
    const int along = fixedAlong > 0 ? fixedAlong : share;
    // A fixed size across the axis keeps the leading edge; without one the child spans the whole
    // inner width or height.
    const int across = kVertical ? c->GetFixedWidth() : c->GetFixedHeight();
    Rect r;
    if (kVertical) {
      r = {inner.left, at, across > 0 ? inner.left + across : inner.right, at + along};
    } else {
      r = {at, inner.top, at + along, across > 0 ? inner.top + across : inner.bottom};
    }
    c->SetPos(r);
    at += along + padding;
  }
}

}  // namespace

void VerticalLayout::LayoutChildren(const Rect& inner) {
  Stack<true>(children_, inner, childPadding_);
}

void HorizontalLayout::LayoutChildren(const Rect& inner) {
  Stack<false>(children_, inner, childPadding_);
}

void Container::Paint(Painter& painter) {
  const Rect visible = pos_.Intersect(painter.Clip());
  if (visible.IsEmpty()) return;
  // Painting starts at the last child that hides everything below it (a page's opaque
  // background over the window's): at scale 2 each full layer painted for nothing costs a
  // good part of a redraw.
  size_t first = children_.size();
  while (first > 0 && !children_[first - 1]->HidesBelow(painter, visible)) --first;
  // first is now one past the topmost hiding child, or 0 when none hides. With none, the container
  // draws its own background, image and border first. Otherwise its own layers and every child
  // below the hider are skipped, and painting starts at the hider. Example: four children with
  // only index 2 hiding stop the scan at 3, then 2 and 3 are painted.
  if (first == 0)
    Control::Paint(painter);
  else
    --first;
  // Children are clipped to the container's rectangle, so their parts outside it are not drawn.
  painter.PushClip(pos_);
  for (size_t i = first; i < children_.size(); ++i)
    if (children_[i]->IsVisible()) children_[i]->Paint(painter);
  painter.PopClip();
}

bool Container::HidesBelow(Painter& painter, const Rect& area) const {
  if (Control::HidesBelow(painter, area)) return true;
  // A transparent container still hides the area when it is visible, contains all of the area, and
  // one of its children hides it.
  if (!IsVisible() || pos_.Intersect(area) != area) return false;
  for (const auto& child : children_)
    if (child->HidesBelow(painter, area)) return true;
  return false;
}

}  // namespace SkinUI
