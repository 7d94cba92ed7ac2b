/*
 * Keeps the state of a window that the off-screen host holds without any native window:
 * visibility, minimized state, rectangle, title, icon, topmost, enabled and taskbar progress. The
 * constructor registers the window with the host, and Destroy unregisters it once; the destructor
 * also calls Destroy. A single focus pointer is shared by every window in the file. Show and
 * Activate set that pointer, and Hide, Minimize and Destroy clear it. Render paints the window's
 * controls into a fresh cairo image surface through RenderWindowPicture.
 */
#include "toolkit/host/offscreen/offscreen_window.h"

#include <cairo.h>

#include <algorithm>

#include "toolkit/host/offscreen/offscreen_host.h"
#include "toolkit/window/window_base.h"

namespace SkinUI {

namespace {

// The window that has the keyboard focus in the off-screen host.
OffscreenWindow*& FocusedWindow() {
  // One pointer is shared by all off-screen windows. Hide, Minimize and Destroy reset it when it
  // names their own window, so a destroyed window is not left as the focused one.
  static OffscreenWindow* focused = nullptr;  // UI thread only
  return focused;
}

}  // namespace

OffscreenWindow::OffscreenWindow(OffscreenHost& host, WindowBase& window,
                                 const NativeWindowParams& params, int scale)
    : host_(host),
      window_(window),
      rect_(params.rect),
      title_(params.title),
      topmost_(params.topmost),
      layered_(params.layered),
      scale_(scale) {
  host_.Register(this);
}

OffscreenWindow::~OffscreenWindow() {
  Destroy();
}

void OffscreenWindow::Show(ShowCommand command) {
  switch (command) {
    case ShowCommand::Hide:
      visible_ = false;
      // A hidden window gives up the focus, and no other window receives it in its place.
      if (FocusedWindow() == this) FocusedWindow() = nullptr;
      break;
    case ShowCommand::Minimize:
      minimized_ = true;
      if (FocusedWindow() == this) FocusedWindow() = nullptr;
      break;
    case ShowCommand::ShowNoActivate:
      visible_ = true;
      break;
    case ShowCommand::Show:
    case ShowCommand::Restore:
      visible_ = true;
      minimized_ = false;
      // Activate runs after visible_ and minimized_ are set, because it checks them; called
      // earlier, it would ignore a window that was hidden until now.
      Activate();
      break;
  }
}

void OffscreenWindow::Activate() {
  // Activate has no effect on a hidden or minimized window, so it cannot take the focus.
  if (visible_ && !minimized_) FocusedWindow() = this;
}

bool OffscreenWindow::HasFocus() const {
  return FocusedWindow() == this;
}

void OffscreenWindow::SetTaskbarProgress(TaskbarState state, int percent) {
  taskbarState = state;
  taskbarPercent = percent;
}

void OffscreenWindow::Destroy() {
  // Both an explicit Destroy and the destructor come here, and this guard unregisters the window
  // from the host only once.
  if (destroyed_) return;
  destroyed_ = true;
  if (FocusedWindow() == this) FocusedWindow() = nullptr;
  host_.Unregister(this);
}

cairo_surface_t* RenderWindowPicture(WindowBase& window, int scale, bool layered) {
  const Size size = window.GetClientSize();
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, std::max(1, size.cx * scale), std::max(1, size.cy * scale));
  cairo_t* cr = cairo_create(surface);
  if (!layered) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  // The scale is applied after the white fill, so HostPaint draws in logical pixels over the whole
  // device-sized surface.
  cairo_scale(cr, scale, scale);
  window.HostPaint(cr, {0, 0, size.cx, size.cy});
  cairo_destroy(cr);
  // Flushing the surface makes its pixel data current for anyone who reads it directly.
  cairo_surface_flush(surface);
  return surface;
}

cairo_surface_t* OffscreenWindow::Render() const {
  return RenderWindowPicture(window_, scale_, layered_);
}

}  // namespace SkinUI
