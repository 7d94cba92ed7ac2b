/*
 * Builds the message box from the skin. InitWindow reads the skin's control places and the
 * measured text heights into MessageBoxInputs, lets ComputeMessageBoxLayout place everything, then
 * applies that layout to the controls and resizes the window. Notify turns clicks on the three
 * buttons into the box's result.
 */
#include "ui/dialogs/message_box_wnd.h"

#include <string>

#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/rich_edit.h"
#include "xml/utf.h"

namespace {

// Texts are measured as the box shows them: wrapped in the 200-pixel text column.
constexpr int kMeasureWidth = 200;
// Must agree with the "4" set as the title's font attribute below, or the measured height would
// not fit the drawn title.
constexpr int kPlainTitleFont = 4;

UiRect FromRect(const SkinUI::Rect& r) {
  return {r.left, r.top, r.Width(), r.Height()};
}

// A button that is not shown is left untouched, so it stays as the skin has it.
void PlaceButton(SkinUI::Button* button, bool shown, const UiRect& at, const std::u16string& text) {
  if (!button || !shown) return;
  button->SetFloatPos(ToRect(at));
  button->SetText(text);
  button->SetVisible(true);
}

}  // namespace

CMessageBoxWnd::CMessageBoxWnd(MessageBoxType type, std::u16string title, std::u16string content,
                               std::u16string okText, std::u16string cancelText)
    : type_(type),
      title_(std::move(title)),
      content_(std::move(content)),
      okText_(std::move(okText)),
      cancelText_(std::move(cancelText)) {}

void CMessageBoxWnd::InitWindow() {
  auto* title = Find<SkinUI::Label>(u"lbl_title");
  auto* icon = Find<SkinUI::Label>(u"lab_icon");
  auto* content = Find<SkinUI::RichEdit>(u"edit_content");
  auto* close = Find<SkinUI::Button>(u"btn_close");
  auto* ok = Find<SkinUI::Button>(u"btn_ok");
  auto* cancel = Find<SkinUI::Button>(u"btn_cancel");
  const bool plain = type_ == MessageBoxType::kPlain;

  // An empty title leaves the skin's title text in place.
  if (title && !title_.empty()) title->SetText(title_);

  MessageBoxInputs in;
  in.type = type_;
  if (plain) in.titleHeight = Manager().MeasureText(kPlainTitleFont, title_, kMeasureWidth).cy;
  in.hasContent = !content_.empty();
  if (content) {
    // A control missing from the skin leaves the default rectangle of MessageBoxInputs as the
    // layout's input.
    in.content = FromRect(content->GetFloatPos());
    if (in.hasContent)
      in.contentHeight = Manager().MeasureText(content->GetFont(), content_, kMeasureWidth).cy;
  }
  in.hasOk = !okText_.empty();
  in.hasCancel = !cancelText_.empty();
  if (ok) in.ok = FromRect(ok->GetFloatPos());
  if (cancel) in.cancel = FromRect(cancel->GetFloatPos());
  const MessageBoxLayout layout = ComputeMessageBoxLayout(in);

  if (icon) icon->SetBkImage(Utf8ToWide(layout.iconImage));
  if (title && layout.plainTitle) {
    const UiRect& r = layout.title;
    title->SetAttribute(u"font", u"4");
    // The pos attribute takes right and bottom, not width and height, so a title 30 pixels high
    // gives "0,40,248,70".
    const std::string pos = std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                            std::to_string(r.x + r.width) + "," + std::to_string(r.y + r.height);
    title->SetAttribute(u"pos", Utf8ToWide(pos));
    title->SetAttribute(u"align", u"center");
  }
  if (close) close->SetVisible(layout.closeShown);
  if (content) {
    content->SetFloatPos(ToRect(layout.content));
    if (in.hasContent) {
      content->SetText(content_);
      content->SetEnabled(false);
    }
  }
  PlaceButton(ok, layout.okShown, layout.ok, okText_);
  PlaceButton(cancel, layout.cancelShown, layout.cancel, cancelText_);
  ResizeClient(layout.box.width, layout.box.height);
}

// Clicks on other controls, and every other notification, are ignored; each of the three buttons
// closes with its own result.
void CMessageBoxWnd::Notify(SkinUI::Notification& n) {
  if (n.type != SkinUI::kNotifyClick || !n.sender) return;
  const std::u16string& name = n.sender->GetName();
  if (name == u"btn_ok") {
    Close(1);
  } else if (name == u"btn_cancel") {
    Close(2);
  } else if (name == u"btn_close") {
    Close(kClosedResult);
  }
}
