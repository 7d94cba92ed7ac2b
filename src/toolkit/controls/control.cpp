/*
 * Implements the common state and drawing of every control. Each setter stores its value and then
 * asks the manager either for a repaint of the control's rectangle (Invalidate) or for a new
 * layout (NeedParentUpdate). Nothing moves until the manager lays out again and calls SetPos. Skin
 * documents reach the setters through SetAttribute, which parses each value and logs unknown names
 * and malformed values instead of failing. Before Attach gives it a manager, a control keeps its
 * values but sends no repaint, layout request or notification.
 */
#include "toolkit/controls/control.h"

#include "log/simple_log.h"
#include "toolkit/controls/container.h"
#include "toolkit/paint/paint_manager.h"
#include "toolkit/render/painter.h"
#include "toolkit/skin/attribute_values.h"
#include "xml/utf.h"

namespace SkinUI {

Control::Control() = default;

Control::~Control() {
  // Lets the manager drop the references it keeps to this control when the control is deleted, as
  // Container::Remove does.
  if (manager_) manager_->ForgetControl(this);
}

void* Control::GetInterface(std::u16string_view name) {
  return EqualsNoCase(name, u"Control") ? this : nullptr;
}

void Control::Attach(PaintManager* manager, Container* parent) {
  manager_ = manager;
  parent_ = parent;
  // Font -1 stands for the table's default and is not checked; an unknown number is only logged
  // and kept.
  if (manager_ && font_ >= 0 && !manager_->Skin().fonts.Has(font_))
    NUV_LOG(2, "[WARN] skin control %s: font %d does not exist", WideToUtf8(name_).c_str(), font_);
  OnAttached();
}

void Control::SetFloatPos(const Rect& relative) {
  // Makes the control floating even if it was not, and takes the rectangle's size as its fixed
  // size. Without a parent the rectangle is used as client coordinates unchanged. With a parent it
  // is offset by the parent's current top-left, so 10,20,110,50 under a parent at 200,100 lands at
  // 210,120,310,150.
  float_ = true;
  floatPos_ = relative;
  fixedSize_ = {relative.Width(), relative.Height()};
  Invalidate();
  const Point origin = parent_ ? Point{parent_->GetPos().left, parent_->GetPos().top} : Point{};
  SetPos(relative.Offset(origin.x, origin.y));
  Invalidate();
}

void Control::SetFloat(bool isFloat) {
  // Only the flag changes; the rectangle comes from the parent's next layout.
  if (float_ == isFloat) return;
  float_ = isFloat;
  NeedParentUpdate();
}

void Control::SetFixedXY(Point relative) {
  // Goes through SetFloatPos, so this also turns a laid-out control into a floating one.
  SetFloatPos(Rect::FromXYWH(relative.x, relative.y, floatPos_.Width(), floatPos_.Height()));
}

void Control::SetFixedWidth(int width) {
  // Negative sizes are ignored. A floating control is resized at once keeping its corner; a
  // laid-out one keeps the size for its parent's next layout, where 0 means a shared size.
  if (width < 0) return;
  if (float_) {
    SetFloatPos(Rect::FromXYWH(floatPos_.left, floatPos_.top, width, floatPos_.Height()));
  } else {
    fixedSize_.cx = width;
    NeedParentUpdate();
  }
}

void Control::SetFixedHeight(int height) {
  if (height < 0) return;
  if (float_) {
    SetFloatPos(Rect::FromXYWH(floatPos_.left, floatPos_.top, floatPos_.Width(), height));
  } else {
    fixedSize_.cy = height;
    NeedParentUpdate();
  }
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Hiding lets the manager release the states it holds for this control. The repaint uses the
  // rectangle the control still has, so its old area is redrawn.
  if (!visible && manager_) manager_->ReleaseStates(this);
  Invalidate();
  NeedParentUpdate();
}

bool Control::IsShownInWindow() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The same release as in SetVisible; enabling changes only the look, so no new layout is asked
  // for.
  if (!enabled && manager_) manager_->ReleaseStates(this);
  Invalidate();
}

bool Control::IsFocused() const {
  return manager_ && manager_->GetFocus() == this;
}

void Control::SetFocus() {
  if (manager_) manager_->SetFocus(this);
}

void Control::SetText(std::u16string text) {
  // Equal text is a no-op, so repeated sets cause no repaint.
  if (text_ == text) return;
  text_ = std::move(text);
  Invalidate();
}

void Control::SetFont(int font) {
  font_ = font;
  Invalidate();
}

void Control::SetTextColor(Color color) {
  textColor_ = color;
  hasTextColor_ = true;
  Invalidate();
}

void Control::SetDisabledTextColor(Color color) {
  disabledTextColor_ = color;
  hasDisabledTextColor_ = true;
  Invalidate();
}

void Control::SetTextPadding(const Edges& padding) {
  textPadding_ = padding;
  Invalidate();
}

void Control::SetHAlign(HAlign align) {
  hAlign_ = align;
  Invalidate();
}

void Control::SetVAlign(VAlign align) {
  vAlign_ = align;
  Invalidate();
}

void Control::SetWordBreak(bool wordBreak) {
  wordBreak_ = wordBreak;
  Invalidate();
}

void Control::SetRichText(bool rich) {
  richText_ = rich;
  Invalidate();
}

void Control::SetBkColor(Color color) {
  bkColor_ = color;
  Invalidate();
}

void Control::SetBkImage(std::u16string image) {
  bkImage_ = std::move(image);
  Invalidate();
}

void Control::SetBorderSize(int size) {
  // Negative sizes become 0.
  borderSize_ = size < 0 ? 0 : size;
  Invalidate();
}

void Control::SetBorderColor(Color color) {
  borderColor_ = color;
  Invalidate();
}

void Control::SetAttribute(std::u16string_view name, std::u16string_view value) {
  // is compares the attribute name case-insensitively. ok turns false when a known name has a
  // value that does not parse, and that is reported once at the end.
  auto is = [&](const char16_t* n) { return EqualsNoCase(name, n); };
  bool ok = true;
  if (is(u"name")) {
    SetName(std::u16string(value));
  } else if (is(u"pos")) {
    std::optional<Rect> r = ParseRect(value);
    ok = r.has_value();
    // Either order of pos and float works: float first makes pos place the control directly, and
    // pos first leaves floatPos_ stored for float to use.
    if (ok && float_) {
      SetFloatPos(*r);
    } else if (ok) {
      // Laid-out controls take the size; the corner comes from the layout.
      floatPos_ = *r;
      // Example: pos 10,20,110,50 on a laid-out control gives a fixed size of 100 by 30; the
      // stored corner is used only if float later turns true.
      fixedSize_ = {r->Width(), r->Height()};
      NeedParentUpdate();
    }
  } else if (is(u"float")) {
    std::optional<bool> b = ParseBool(value);
    ok = b.has_value();
    if (ok) {
      // Sets the flag directly rather than through SetFloat. Turning float off keeps the fixed
      // size taken from pos.
      float_ = *b;
      if (float_) SetFloatPos(floatPos_);
      NeedParentUpdate();
    }
  } else if (is(u"width") || is(u"height")) {
    std::optional<int> v = ParseInt(value);
    // Negative numbers count as malformed.
    ok = v && *v >= 0;
    if (ok) is(u"width") ? SetFixedWidth(*v) : SetFixedHeight(*v);
  } else if (is(u"visible") || is(u"enabled") || is(u"mouse") || is(u"wordbreak") ||
             is(u"showhtml") || is(u"multiline")) {
    std::optional<bool> b = ParseBool(value);
    ok = b.has_value();
    if (ok) {
      if (is(u"visible")) SetVisible(*b);
      if (is(u"enabled")) SetEnabled(*b);
      if (is(u"mouse")) SetMouseEnabled(*b);
      // multiline is another name for word wrapping.
      if (is(u"wordbreak") || is(u"multiline")) SetWordBreak(*b);
      if (is(u"showhtml")) SetRichText(*b);
    }
  } else if (is(u"text")) {
    SetText(std::u16string(value));
  } else if (is(u"tooltip")) {
    SetToolTip(std::u16string(value));
  } else if (is(u"userdata")) {
    SetUserData(std::u16string(value));
  } else if (is(u"font")) {
    std::optional<int> f = ParseInt(value);
    ok = f.has_value();
    // An unknown font number only draws a warning; the control still takes it.
    if (ok && manager_ && *f >= 0 && !manager_->Skin().fonts.Has(*f)) {
      NUV_LOG(2, "[WARN] skin control %s: font %d does not exist", WideToUtf8(name_).c_str(), *f);
    }
    if (ok) SetFont(*f);
  } else if (is(u"textcolor") || is(u"disabledtextcolor") || is(u"bkcolor") || is(u"bordercolor")) {
    std::optional<Color> c = ParseColor(value);
    ok = c.has_value();
    if (ok) {
      if (is(u"textcolor")) SetTextColor(*c);
      if (is(u"disabledtextcolor")) SetDisabledTextColor(*c);
      if (is(u"bkcolor")) SetBkColor(*c);
      if (is(u"bordercolor")) SetBorderColor(*c);
    }
  } else if (is(u"textpadding")) {
    std::optional<Edges> e = ParseEdges(value);
    ok = e.has_value();
    if (ok) SetTextPadding(*e);
  } else if (is(u"bordersize")) {
    std::optional<int> v = ParseInt(value);
    ok = v && *v >= 0;
    if (ok) SetBorderSize(*v);
  } else if (is(u"bkimage")) {
    SetBkImage(std::u16string(value));
  } else if (is(u"align")) {
    // align also accepts top and bottom, which set the vertical alignment; center here is always
    // horizontal.
    if (EqualsNoCase(value, u"left"))
      SetHAlign(HAlign::Left);
    else if (EqualsNoCase(value, u"center"))
      SetHAlign(HAlign::Center);
    else if (EqualsNoCase(value, u"right"))
      SetHAlign(HAlign::Right);
    else if (EqualsNoCase(value, u"top"))
      SetVAlign(VAlign::Top);
    else if (EqualsNoCase(value, u"bottom"))
      SetVAlign(VAlign::Bottom);
    else
      ok = false;
  } else if (is(u"valign")) {
    if (EqualsNoCase(value, u"top"))
      SetVAlign(VAlign::Top);
    else if (EqualsNoCase(value, u"center") || EqualsNoCase(value, u"vcenter"))
      SetVAlign(VAlign::Center);
    else if (EqualsNoCase(value, u"bottom"))
      SetVAlign(VAlign::Bottom);
    else
      ok = false;
  } else if (is(u"endellipsis")) {
    // Only the value is checked, so a malformed boolean is still logged; the attribute itself
    // changes nothing.
    ok = ParseBool(value).has_value();  // texts are clipped at the control's edge
  } else {
    // Returns at once so an unknown name is logged once, as unknown rather than malformed.
    ReportAttribute(name, value, false);
    return;
  }
  if (!ok) ReportAttribute(name, value, true);
}

void Control::ReportAttribute(std::u16string_view name, std::u16string_view value,
                              bool known) const {
  NUV_LOG(2, "[WARN] skin control %s: %s %s=\"%s\" ignored", WideToUtf8(name_).c_str(),
          known ? "malformed" : "unknown attribute", WideToUtf8(name).c_str(),
          WideToUtf8(value).c_str());
}

void Control::Invalidate() {
  // Does nothing before the control is attached or laid out, since there is no window area to
  // repaint yet.
  if (manager_ && !pos_.IsEmpty()) manager_->Invalidate(pos_);
}

void Control::NeedParentUpdate() {
  if (manager_) manager_->NeedUpdate();
}

void Control::SetPos(const Rect& absolute) {
  // Both the old and the new rectangle are repainted, so the area the control leaves and the area
  // it enters are redrawn; an unchanged rectangle skips both.
  if (pos_ == absolute) return;
  Invalidate();
  pos_ = absolute;
  Invalidate();
}

Size Control::EstimateSize(Size available) {
  // Each axis takes the fixed size when it is nonzero and all that is available otherwise: fixed
  // 80 by 0 inside 200 by 50 gives 80 by 50.
  return {fixedSize_.cx ? fixedSize_.cx : available.cx,
          fixedSize_.cy ? fixedSize_.cy : available.cy};
}

void Control::Paint(Painter& painter) {
  // A control wholly outside the clip draws nothing. The later pieces lie on the earlier ones, so
  // the border is drawn over the text and images.
  if (pos_.Intersect(painter.Clip()).IsEmpty()) return;
  PaintBkColor(painter);
  PaintBkImage(painter);
  PaintStatusImage(painter);
  PaintText(painter);
  PaintBorder(painter);
}

bool Control::HidesBelow(Painter& painter, const Rect& area) const {
  // The area must lie wholly inside the rectangle, since the intersection has to equal it. The top
  // byte of the colour is its alpha, and only 0xFF counts as opaque.
  if (!visible_ || area.IsEmpty() || pos_.Intersect(area) != area) return false;
  if ((bkColor_ >> 24) == 0xFF) return true;
  return !bkImage_.empty() && painter.ImageIsOpaque(pos_, bkImage_);
}

void Control::DoEvent(UiEvent&) {}

void Control::PaintBkColor(Painter& painter) {
  painter.FillRect(pos_, bkColor_);
}

void Control::PaintBkImage(Painter& painter) {
  if (!bkImage_.empty()) painter.DrawImage(pos_, bkImage_);
}

void Control::PaintText(Painter&) {}

void Control::PaintBorder(Painter& painter) {
  painter.DrawBorder(pos_, borderSize_, borderColor_);
}

Color Control::EffectiveTextColor() const {
  // Checked in order: the disabled colour (only when disabled and set), the control's own text
  // colour, opaque black without a manager, then the skin's colour for the state. A disabled
  // control with only textcolor set keeps that colour.
  if (!enabled_ && hasDisabledTextColor_) return disabledTextColor_;
  if (hasTextColor_) return textColor_;
  if (!manager_) return 0xFF000000;
  return enabled_ ? manager_->Skin().defaultTextColor : manager_->Skin().disabledTextColor;
}

TextStyle Control::BaseTextStyle() const {
  TextStyle style;
  style.font = font_;
  style.color = EffectiveTextColor();
  // Without a manager the link colour keeps TextStyle's default.
  if (manager_) style.linkColor = manager_->Skin().linkTextColor;
  style.hAlign = hAlign_;
  style.vAlign = vAlign_;
  style.wordBreak = wordBreak_;
  style.rich = richText_;
  return style;
}

Rect Control::TextRect() const {
  return {pos_.left + textPadding_.left, pos_.top + textPadding_.top,
          pos_.right - textPadding_.right, pos_.bottom - textPadding_.bottom};
}

void Control::Notify(const char* type, uint64_t wParam, int64_t lParam) {
  // Without a manager the notification is dropped.
  if (manager_) manager_->SendNotify(this, type, wParam, lParam);
}

}  // namespace SkinUI
