// How the main window asks its questions: each function makes the box owned by the owner's
// window, centres it on the owner, makes it topmost when asked (the main window asks while its
// download page is up, so the box lies above the mask window), runs it modally and returns its
// result: 1 first button, 2 second button, 8 close button, 0 when no box could be made.
// UI thread only.
#pragma once

#include <string>

#include "ui/dialogs/message_box_layout.h"

class DialogOwner;

// Texts already looked up; an empty title takes the type's default title ("information",
// "warning", "error"; a plain box keeps it empty). Empty OK and cancel texts leave a box that
// only its close button answers.
int RunMessageBox(DialogOwner& owner, MessageBoxType type, std::u16string title,
                  std::u16string content, std::u16string okText, std::u16string cancelText,
                  bool topmost);

// The agreement question with its fixed texts.
int RunPrivacyBox(DialogOwner& owner, bool topmost);

// The free-membership offer: the address entry under `content`. The address reaches the owner's
// StoreRedeemEmail before the box answers 1.
int RunRedeemBox(DialogOwner& owner, std::u16string content, bool topmost);
