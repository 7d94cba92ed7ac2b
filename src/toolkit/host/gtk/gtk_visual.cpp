/*
 * Finds the GDK visual matching the X screen's default visual, or nullptr when the screen is not
 * X11.
 */
#include "toolkit/host/gtk/gtk_visual.h"

#include <gdk/gdkx.h>

namespace SkinUI {

GdkVisual* RootVisual(GdkScreen* screen) {
  if (!GDK_IS_X11_SCREEN(screen)) return nullptr;
  Screen* xscreen = gdk_x11_screen_get_xscreen(screen);
  return gdk_x11_screen_lookup_visual(screen, XVisualIDFromVisual(DefaultVisualOfScreen(xscreen)));
}

}  // namespace SkinUI
