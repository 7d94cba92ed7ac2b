#include "ui/dialogs/dialog_window.h"

#include "toolkit/messages.h"

bool DialogWindow::MessageFilter(const SkinUI::Message& key) {
  // The boxes ask questions: a stray Enter or Escape must not answer one.
  return key.id == SkinUI::kWmKeyDown &&
         (key.wParam == SkinUI::kVkReturn || key.wParam == SkinUI::kVkEscape);
}

SkinUI::HitArea DialogWindow::HitTest(SkinUI::Point clientPoint) {
  // Labels let the mouse through to their layout, so the whole background drags the window.
  const SkinUI::Control* under = Manager().FindControlAt(clientPoint);
  return under && under->GetName() == u"lay_main" ? SkinUI::HitArea::Caption
                                                  : SkinUI::HitArea::Client;
}

int64_t DialogWindow::HandleMessage(const SkinUI::Message& message, bool& handled) {
  handled = false;
  const bool closeRequest =
      (message.id == SkinUI::kWmSysCommand && message.wParam == SkinUI::kScClose) ||
      message.id == SkinUI::kWmClose;
  // Alt+F4 on a modal box is its close button: the callers know 1, 2 and 8, not the toolkit's 0.
  if (closeRequest && IsModal()) {
    handled = true;
    Close(kClosedResult);
  }
  return 0;
}
