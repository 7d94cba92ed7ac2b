/*
 * Implements a text box over a text model that holds the text, caret and selection. The control
 * turns mouse and key events into model calls, and Changed copies the model's text back into text_
 * after each edit. Hit tests, line moves and painting each build a fresh TextLayout from the
 * model's text. LayoutOrigin maps between layout and window coordinates, and while painting with
 * focus it moves the scroll offsets so the caret stays in view. The caret, selection highlight and
 * focus border appear only while the control has focus.
 */
#include "toolkit/controls/edit.h"

#include <algorithm>

#include "toolkit/messages.h"
#include "toolkit/paint/notification.h"
#include "toolkit/paint/paint_manager.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/text_renderer.h"
#include "toolkit/skin/attribute_values.h"

namespace SkinUI {

namespace {

// Colours of the selection highlight, the selected text and the focused border; they do not come
// from the skin.
constexpr Color kSelectionBk = 0xFF1398F0;
constexpr Color kSelectionText = 0xFFFFFFFF;
constexpr Color kFocusBorder = 0xFF1398F0;

}  // namespace

Edit::Edit() {
  mouseEnabled_ = true;
  vAlign_ = VAlign::Center;
}

void* Edit::GetInterface(std::u16string_view name) {
  return EqualsNoCase(name, u"Edit") ? this : Label::GetInterface(name);
}

void Edit::SetText(std::u16string text) {
  // The model gets the text first and both scroll offsets reset, so the next paint starts from the
  // left and top.
  model_.SetText(text);
  scrollX_ = scrollY_ = 0;
  Label::SetText(std::move(text));
}

void Edit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  Invalidate();
}

void Edit::SetPlaceholder(std::u16string text) {
  placeholder_ = std::move(text);
  Invalidate();
}

void Edit::SetPlaceholderColor(Color color) {
  placeholderColor_ = color;
  Invalidate();
}

void Edit::SetSel(size_t start, size_t end) {
  // The first move collapses the selection at start and the second extends it: SetSel(2, 5)
  // selects from 2 to 5 with the caret at 5.
  model_.MoveTo(start, false);
  model_.MoveTo(end, true);
  Invalidate();
}

void Edit::SelectAll() {
  model_.SelectAll();
  Invalidate();
}

void Edit::InsertText(std::u16string_view text) {
  if (readOnly_ || !IsEnabled()) return;
  // Insert gets the multi-line flag and maxChars_ and reports whether the text changed; only then
  // is the change copied and announced.
  if (model_.Insert(text, IsMultiLine(), maxChars_)) Changed();
}

void Edit::Changed() {
  // Writes text_ directly instead of calling SetText, which would reset the scroll offsets and set
  // the model again.
  text_ = model_.Text();
  Invalidate();
  Notify(kNotifyTextChanged);
}

void Edit::SetAttribute(std::u16string_view name, std::u16string_view value) {
  auto is = [&](const char16_t* n) { return EqualsNoCase(name, n); };
  if (is(u"readonly")) {
    std::optional<bool> b = ParseBool(value);
    if (!b) return ReportAttribute(name, value, true);
    return SetReadOnly(*b);
  }
  // tipvalue and placeholder are synonyms, as are the two colour names below.
  if (is(u"tipvalue") || is(u"placeholder")) return SetPlaceholder(std::u16string(value));
  if (is(u"tipvaluecolor") || is(u"placeholdercolor")) {
    std::optional<Color> c = ParseColor(value);
    if (!c) return ReportAttribute(name, value, true);
    return SetPlaceholderColor(*c);
  }
  if (is(u"maxchar")) {
    std::optional<int> v = ParseInt(value);
    // Negative values are malformed; 0 is passed to the model as it is.
    if (!v || *v < 0) return ReportAttribute(name, value, true);
    maxChars_ = static_cast<size_t>(*v);
    return;
  }
  // Accepted and ignored, so they are not logged as unknown.
  if (is(u"wantreturn") || is(u"rich") || is(u"autovscroll") || is(u"vscrollbar")) return;
  Label::SetAttribute(name, value);
}

// followCaret is true only while painting with focus. Hit tests pass false, so they map points
// through the offsets of the last paint without moving them.
Point Edit::LayoutOrigin(const TextLayout& layout, const Rect& area, bool followCaret) {
  const Size size = layout.GetSize();
  if (IsMultiLine()) {
    if (followCaret) {
      const Rect caret = layout.CaretRect(model_.Caret());
      // Example: area height 40, caret bottom 55 and scrollY_ 0 give 55 > 40, so scrollY_ becomes
      // 15 and the caret's bottom sits on the area's bottom.
      if (caret.bottom - scrollY_ > area.Height()) scrollY_ = caret.bottom - area.Height();
      if (caret.top < scrollY_) scrollY_ = caret.top;
    }
    return {area.left, area.top - scrollY_};
  }
  int x = area.left;
  // A single line that fits never scrolls and follows the alignment; a wider one is left-anchored
  // and shifted by scrollX_.
  if (size.cx <= area.Width()) {
    scrollX_ = 0;
    if (hAlign_ == HAlign::Center) x += (area.Width() - size.cx) / 2;
    if (hAlign_ == HAlign::Right) x += area.Width() - size.cx;
  } else if (followCaret) {
    const int caretX = layout.CaretRect(model_.Caret()).left;
    // Example: width 100, text 250 wide, caret at 180 and scrollX_ 0 give 180 > 99, so scrollX_
    // becomes 81 and the caret shows in the last column. The clamp's upper bound, 250 - 100 + 1 =
    // 151, leaves one column after the text for a caret at its end.
    if (caretX - scrollX_ > area.Width() - 1) scrollX_ = caretX - area.Width() + 1;
    if (caretX < scrollX_) scrollX_ = caretX;
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, size.cx - area.Width() + 1));
  }
  // Single-line text is centred vertically here whatever vAlign_ holds.
  const int y = area.top + (area.Height() - size.cy) / 2;
  return {x - scrollX_, y};
}

size_t Edit::IndexAt(Point point) {
  if (!manager_) return 0;
  const Rect area = TextRect();
  // Built with the same arguments as PaintText, so indices agree with what was drawn; without a
  // manager there is no font table and the result is 0.
  TextLayout layout(manager_->Skin().fonts, font_, model_.Text(), IsMultiLine() ? area.Width() : 0,
                    hAlign_, IsReadOnly());
  const Point origin = LayoutOrigin(layout, area, false);
  return layout.IndexAt({point.x - origin.x, point.y - origin.y});
}

void Edit::MoveLine(int lines, bool extend) {
  if (!manager_) return;
  const Rect area = TextRect();
  TextLayout layout(manager_->Skin().fonts, font_, model_.Text(), area.Width(), hAlign_,
                    IsReadOnly());
  const Rect caret = layout.CaretRect(model_.Caret());
  // Aims at the middle of the caret's line moved by whole line heights. Above the text it falls
  // back to MoveHome and below it to MoveEnd; the Home and End keys pass a million lines to land
  // there.
  const int y = caret.top + caret.Height() / 2 + lines * layout.LineHeight();
  if (y < 0) return model_.MoveHome(extend);
  if (y >= layout.GetSize().cy) return model_.MoveEnd(extend);
  model_.MoveTo(layout.IndexAt({caret.left, y}), extend);
}

void Edit::DoEvent(UiEvent& event) {
  // A disabled edit ignores every event, mouse, focus and keys alike.
  if (!IsEnabled()) return;
  const bool shift = event.modifiers & kModShift;
  const bool control = event.modifiers & kModControl;
  switch (event.type) {
    case UiEventType::ButtonDown:
      // A double click selects everything. A single click places the caret, extending with Shift,
      // and starts a drag selection that mouse moves extend until the button is released or focus
      // changes.
      if (event.clicks >= 2) {
        model_.SelectAll();
      } else {
        model_.MoveTo(IndexAt(event.point), shift);
        selecting_ = true;
      }
      Invalidate();
      break;
    case UiEventType::MouseMove:
      if (selecting_) {
        model_.MoveTo(IndexAt(event.point), true);
        Invalidate();
      }
      break;
    case UiEventType::ButtonUp:
      selecting_ = false;
      break;
    case UiEventType::SetFocus:
    // Focus changes repaint because the caret, selection and focus border are drawn only while
    // focused.
    case UiEventType::KillFocus:
      selecting_ = false;
      Invalidate();
      break;
    case UiEventType::Text:
      InsertText(event.text);
      event.handled = true;
      break;
    case UiEventType::KeyDown: {
      // A key counts as handled unless it reaches the last branch, which clears the flag and
      // returns without a repaint, as Return does in a single-line edit.
      event.handled = true;
      const uint32_t key = event.key;
      if (key == kVkLeft) {
        model_.MoveLeft(shift);
      } else if (key == kVkRight) {
        model_.MoveRight(shift);
      } else if (key == kVkHome) {
        IsMultiLine() && !control ? MoveLine(-1000000, shift) : model_.MoveHome(shift);
      } else if (key == kVkEnd) {
        IsMultiLine() && !control ? MoveLine(1000000, shift) : model_.MoveEnd(shift);
      } else if ((key == kVkUp || key == kVkDown) && IsMultiLine()) {
        MoveLine(key == kVkUp ? -1 : 1, shift);
      } else if (key == kVkBack || key == kVkDelete) {
        // Changed repaints when text was removed; when nothing was, the key still ends in
        // Invalidate below.
        if (!readOnly_ && (key == kVkBack ? model_.DeleteBackward() : model_.DeleteForward()))
          return Changed();
      } else if (key == kVkReturn && IsMultiLine()) {
        InsertText(u"\n");
        return;
      } else if (control && key == 'A') {
        model_.SelectAll();
      } else if (control && (key == 'C' || key == 'X')) {
        // Copying works in read-only edits too; cutting then removes the selection through
        // DeleteBackward.
        if (model_.HasSelection() && manager_) manager_->SetClipboardText(model_.SelectedText());
        if (key == 'X' && !readOnly_ && model_.HasSelection() && model_.DeleteBackward())
          return Changed();
      } else if (control && key == 'V') {
        // InsertText already refuses read-only and disabled edits, so paste needs no check here.
        if (manager_) InsertText(manager_->ClipboardText());
        return;
      } else {
        event.handled = false;
        return;
      }
      Invalidate();
      break;
    }
    default:
      break;
  }
}

void Edit::PaintText(Painter& painter) {
  if (!manager_) return;
  const Rect area = TextRect();
  if (area.IsEmpty()) return;
  painter.PushClip(area);
  const bool focused = IsFocused();
  // With empty text the placeholder is drawn in its own colour, at the top for multi-line edits.
  // The empty layout is still built below to give the caret its place.
  if (model_.Text().empty()) {
    if (!placeholder_.empty()) {
      TextStyle style;
      style.font = font_;
      style.color = placeholderColor_;
      style.hAlign = hAlign_;
      style.vAlign = IsMultiLine() ? VAlign::Top : VAlign::Center;
      style.wordBreak = IsMultiLine();
      painter.DrawText(area, placeholder_, style);
    }
  }
  TextLayout layout(manager_->Skin().fonts, font_, model_.Text(), IsMultiLine() ? area.Width() : 0,
                    hAlign_, IsReadOnly());
  // The scroll follows the caret only while focused, so an unfocused edit keeps its last offsets.
  const Point origin = LayoutOrigin(layout, area, focused);
  if (!model_.Text().empty()) {
    // The selection is drawn only while focused; a start and end of 0 mean no highlight.
    const bool showSelection = focused && model_.HasSelection();
    layout.Draw(painter.Cairo(), origin, EffectiveTextColor(),
                showSelection ? model_.SelectionStart() : 0,
                showSelection ? model_.SelectionEnd() : 0, kSelectionBk, kSelectionText);
  }
  if (focused) {
    const Rect caret = layout.CaretRect(model_.Caret()).Offset(origin.x, origin.y);
    // The manager gets the caret's rectangle even in a read-only edit; only an editable one draws
    // it, made opaque by setting the alpha byte.
    manager_->SetCaretRect(caret);
    if (!readOnly_) painter.FillRect(caret, EffectiveTextColor() | 0xFF000000);
  }
  painter.PopClip();
}

void Edit::PaintBorder(Painter& painter) {
  // A border of positive size takes the focus colour only while focused and editable; otherwise
  // the normal border is drawn.
  if (borderSize_ > 0 && IsFocused() && !readOnly_)
    painter.DrawBorder(pos_, borderSize_, kFocusBorder);
  else
    Label::PaintBorder(painter);
}

}  // namespace SkinUI
