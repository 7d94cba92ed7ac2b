// The X visual a shaped window needs, kept apart because Xlib's macros (None, Status, ...) clash
// with the toolkit's names.
#pragma once

#include <gdk/gdk.h>

namespace SkinUI {

// The root window's own visual on X11; nullptr on other displays.
GdkVisual* RootVisual(GdkScreen* screen);

}  // namespace SkinUI
