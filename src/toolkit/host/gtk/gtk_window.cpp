/*
 * Gives each toolkit window an undecorated GtkWindow holding a GtkFixed, with the drawing area at
 * its origin and web view widgets placed above it. The area's draw, button, motion, leave and
 * scroll signals and the window's key, configure, delete, state and focus signals become the
 * owner's Host calls. An input-method context receives typed text while an edit has the focus. A
 * layered window blends on an RGBA visual when a compositor runs; without one it is cut to its
 * opaque pixels by a shape taken from an idle paint of its own. rect_ mirrors the window's
 * position and size, and destroyed_ makes Destroy do its work only once.
 */
#include "toolkit/host/gtk/gtk_window.h"

#include <cmath>
#include <utility>

#include "toolkit/controls/container.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/web_view_slot.h"
#include "toolkit/host/gtk/gtk_accessible.h"
#include "toolkit/host/gtk/gtk_host_impl.h"
#include "toolkit/host/gtk/gtk_keys.h"
#include "toolkit/host/gtk/gtk_taskbar.h"
#include "toolkit/host/gtk/gtk_visual.h"
#include "toolkit/render/alpha_region.h"
#include "toolkit/window/message_loop.h"
#include "toolkit/window/window_base.h"
#include "xml/utf.h"

namespace SkinUI {

namespace {

// Decodes one PNG icon into a pixbuf the caller owns, or nullptr when the loader cannot be made or
// the data does not decode.
GdkPixbuf* PixbufOf(const IconImage& image) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.png.data()),
                              image.png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader holds the pixbuf; the reference taken here keeps it past the loader's unref
    // below.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    // The loader is closed after a failed write as well, and that close's error is ignored.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The native children (web views) that are shown: they cover their rectangles whatever the
// window paints below them.
void AddShownSlots(Control& c, cairo_region_t* region, const Rect& client) {
  // A hidden control hides its whole subtree, so none of its slots are added.
  if (!c.IsVisible()) return;
  if (auto* slot = dynamic_cast<WebViewSlot*>(&c); slot && slot->GetNativeChild()) {
    // Only the part inside the client area counts: a slot spanning x 700..900 in an 800 px wide
    // window adds 700..800.
    const Rect r = c.GetPos().Intersect(client);
    if (!r.IsEmpty()) {
      const cairo_rectangle_int_t rect{r.left, r.top, r.Width(), r.Height()};
      cairo_region_union_rectangle(region, &rect);
    }
  }
  if (auto* container = dynamic_cast<Container*>(&c))
    for (const auto& child : container->Children()) AddShownSlots(*child, region, client);
}

// Collects every slot, hidden or not, so SyncNativeChildren can also hide the widgets of hidden
// slots.
void CollectSlots(Control& c, std::vector<WebViewSlot*>& slots) {
  if (auto* slot = dynamic_cast<WebViewSlot*>(&c)) slots.push_back(slot);
  if (auto* container = dynamic_cast<Container*>(&c))
    for (const auto& child : container->Children()) CollectSlots(*child, slots);
}

}  // namespace

GtkHostWindow::GtkHostWindow(WindowBase& window, const NativeWindowParams& params)
    : owner_(window), rect_(params.rect), layered_(params.layered) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // ref_sink takes the floating reference, so the object outlives gtk_widget_destroy until the
  // unref in Destroy.
  g_object_ref_sink(window_);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_title(GTK_WINDOW(window_), WideToUtf8(params.title).c_str());
  gtk_widget_set_app_paintable(window_, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  // Read once; for the window's whole life it decides how a layered window is drawn and whether it
  // is shaped.
  composited_ = gdk_screen_is_composited(screen);
  if (layered_ && composited_) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    // The 0..255 opacity maps to 0..1: 204 gives 0.8. It applies only to a window that blends.
    if (params.opacity < 255) gtk_widget_set_opacity(window_, params.opacity / 255.0);
  } else if (GdkVisual* root = RootVisual(screen)) {
    // Every window that does not blend takes the screen's own visual. GTK would pick its best
    // GL visual, which need not be the root's; a window in it came out black on a bare X server
    // and see-through under a compositing manager. Without a compositor a layered window is cut
    // to the pixels it covers (UpdateShape) and only the shape shows.
    gtk_widget_set_visual(window_, root);
  }
  if (params.owner) {
    // An owner with no GtkWindow leaves this window without a transient parent.
    if (GtkWidget* owner = GtkWindowOf(*params.owner))
      gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(owner));
  }
  if (params.toolWindow) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  if (params.topmost) gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  // Screen readers see the window as a dialog.
  if (params.dialog) atk_object_set_role(gtk_widget_get_accessible(window_), ATK_ROLE_DIALOG);

  // The fixed holds the area at 0,0; web views are later put into the same fixed, above the area.
  fixed_ = AccessibleTree::NewFixed();
  area_ = AccessibleTree::NewArea(owner_);
  // Lets the grab_focus calls in OnButtonPress and Activate land on the area.
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  // The size request and default size both come from rect_; SetRect updates them together when the
  // size changes.
  gtk_widget_set_size_request(area_, rect_.Width(), rect_.Height());
  gtk_fixed_put(GTK_FIXED(fixed_), area_, 0, 0);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  gtk_window_set_default_size(GTK_WINDOW(window_), rect_.Width(), rect_.Height());
  // Show moves the window again after mapping it.
  gtk_window_move(GTK_WINDOW(window_), rect_.left, rect_.top);

  im_ = gtk_im_multicontext_new();
  g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(OnFocus), this);
  // Shows the fixed and its children, not the window, which appears only through Show.
  gtk_widget_show_all(fixed_);
  // Realizing gives the area its GdkWindow, which the input method needs on the next line and
  // ApplyShape needs before the window is shown.
  gtk_widget_realize(window_);
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(area_));
}

GtkHostWindow::~GtkHostWindow() {
  Destroy();
}

void GtkHostWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // A pending shape idle would call back into this object after it is gone.
  if (shapeSource_) g_source_remove(shapeSource_);
  shapeSource_ = 0;
  TaskbarProgress(TaskbarState::None, 0);
  // Web views belong to their controls: take them out before the window goes.
  for (GtkWidget* child : children_) {
    // A child whose parent is no longer this fixed is left where it is; each child still drops the
    // reference SyncNativeChildren took.
    if (gtk_widget_get_parent(child) == fixed_) gtk_container_remove(GTK_CONTAINER(fixed_), child);
    g_object_unref(child);
  }
  children_.clear();
  // Detached before the widgets go, so accessible objects still held by the bus turn defunct.
  if (AccessibleTree* tree = AccessibleTree::Of(area_)) tree->Detach();
  // Handlers are disconnected before destruction, so nothing emitted while the widgets are torn
  // down reaches this object.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(im_, this);
  // The client window is unset before the context's last reference is dropped.
  gtk_im_context_set_client_window(im_, nullptr);
  g_object_unref(im_);
  gtk_widget_destroy(window_);
  // Drops the reference taken by ref_sink in the constructor.
  g_object_unref(window_);
}

void GtkHostWindow::Show(ShowCommand command) {
  switch (command) {
    case ShowCommand::Hide:
      gtk_widget_hide(window_);
      break;
    case ShowCommand::Minimize:
      gtk_window_iconify(GTK_WINDOW(window_));
      minimized_ = true;
      break;
    case ShowCommand::ShowNoActivate:
      // Focus-on-map is off only for this show and is restored, so later shows take focus again.
      gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
      gtk_widget_show(window_);
      gtk_window_set_focus_on_map(GTK_WINDOW(window_), TRUE);
      break;
    case ShowCommand::Restore:
      gtk_window_deiconify(GTK_WINDOW(window_));
      minimized_ = false;
      gtk_widget_show(window_);
      gtk_window_present(GTK_WINDOW(window_));
      break;
    case ShowCommand::Show:
      gtk_widget_show(window_);
      // Moved again after mapping, so the window sits at rect_.
      gtk_window_move(GTK_WINDOW(window_), rect_.left, rect_.top);
      gtk_window_present(GTK_WINDOW(window_));
      break;
  }
  // Every command but Hide reshapes; UpdateShape does nothing unless the window is layered without
  // a compositor.
  if (command != ShowCommand::Hide) UpdateShape();
}

bool GtkHostWindow::IsVisible() const {
  return gtk_widget_get_visible(window_);
}

void GtkHostWindow::SetRect(const Rect& rect) {
  // A pure move leaves resized false: only the move is sent, with no size request and no reshape.
  const bool resized = rect.Width() != rect_.Width() || rect.Height() != rect_.Height();
  rect_ = rect;
  gtk_window_move(GTK_WINDOW(window_), rect.left, rect.top);
  if (resized) {
    // The area's size request changes with the window, so the window's content keeps the size of
    // rect_.
    gtk_widget_set_size_request(area_, rect.Width(), rect.Height());
    gtk_window_resize(GTK_WINDOW(window_), rect.Width(), rect.Height());
    UpdateShape();
  }
}

void GtkHostWindow::SetTitle(std::u16string_view title) {
  gtk_window_set_title(GTK_WINDOW(window_), WideToUtf8(title).c_str());
}

void GtkHostWindow::SetIcon(const std::vector<IconImage>& icon) {
  GList* list = nullptr;
  for (const IconImage& image : icon)
    if (GdkPixbuf* pixbuf = PixbufOf(image)) list = g_list_append(list, pixbuf);
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  // gtk_window_set_icon_list keeps what it needs, so the list and its references are freed here.
  g_list_free_full(list, g_object_unref);
}

void GtkHostWindow::SetTopmost(bool topmost) {
  gtk_window_set_keep_above(GTK_WINDOW(window_), topmost);
}

void GtkHostWindow::SetEnabled(bool enabled) {
  // Applied to the fixed, so the area and every web view inside it stop taking input.
  gtk_widget_set_sensitive(fixed_, enabled);
}

void GtkHostWindow::Activate() {
  gtk_window_present(GTK_WINDOW(window_));
  // Keyboard focus goes to the drawing area, which the toolkit's controls are drawn in.
  gtk_widget_grab_focus(area_);
}

bool GtkHostWindow::HasFocus() const {
  // A hidden window never counts as focused.
  return gtk_widget_get_visible(window_) && gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
}

void GtkHostWindow::Invalidate(const Rect& rect) {
  // Only marks the rectangle; painting happens later in OnDraw.
  gtk_widget_queue_draw_area(area_, rect.left, rect.top, rect.Width(), rect.Height());
  // What is drawn changed, so may what a screen reader is told.
  if (AccessibleTree* tree = AccessibleTree::Of(area_)) tree->Changed();
}

void GtkHostWindow::BeginMoveDrag(Point screenPoint) {
  // Begun with button 1 and the current event's time.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, screenPoint.x, screenPoint.y,
                             gtk_get_current_event_time());
}

void GtkHostWindow::SyncNativeChildren() {
  std::vector<WebViewSlot*> slots;
  // A window without a root control has no slots to place.
  if (Control* root = owner_.Manager().GetRoot()) CollectSlots(*root, slots);
  for (WebViewSlot* slot : slots) {
    auto* widget = static_cast<GtkWidget*>(slot->GetNativeChild());
    if (!widget) continue;
    // A widget is adopted once: only when its parent is not yet this fixed does it get a reference
    // and an entry in children_.
    if (gtk_widget_get_parent(widget) != fixed_) {
      g_object_ref(widget);
      children_.push_back(widget);
      gtk_fixed_put(GTK_FIXED(fixed_), widget, 0, 0);
    }
    const Rect r = slot->GetPos();
    gtk_fixed_move(GTK_FIXED(fixed_), widget, r.left, r.top);
    // At least 1x1: a slot of zero width still requests 1 pixel.
    gtk_widget_set_size_request(widget, std::max(1, r.Width()), std::max(1, r.Height()));
    // A slot that is not shown keeps its widget in the fixed, only hidden.
    gtk_widget_set_visible(widget, slot->IsShownInWindow());
  }
  UpdateShape();
}

void GtkHostWindow::UpdateShape() {
  // Many requests coalesce into one idle through shapeSource_, and none is queued after Destroy.
  if (!layered_ || composited_ || shapeSource_ || destroyed_) return;
  // Later, outside the paint that may have asked: the shape is taken from a paint of its own.
  shapeSource_ = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      +[](gpointer self) -> gboolean {
        auto* w = static_cast<GtkHostWindow*>(self);
        // Zeroed before ApplyShape, so a request made from now on queues a new idle.
        w->shapeSource_ = 0;
        w->ApplyShape();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkHostWindow::ApplyShape() {
  // Not yet realized means no GdkWindow to shape; the next UpdateShape tries again.
  if (!gtk_widget_get_realized(window_)) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return;
  // The window's pixels that are at least half opaque, in window (logical) pixels.
  const int width = std::max(1, rect_.Width());
  const int height = std::max(1, rect_.Height());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // A full paint into an ARGB surface of its own, apart from the on-screen paint, gives the alpha
  // the shape is made from.
  owner_.HostPaint(cr, {0, 0, width, height});
  cairo_destroy(cr);
  cairo_region_t* region = OpaqueRegionOf(surface);
  cairo_surface_destroy(surface);
  if (Control* root = owner_.Manager().GetRoot())
    AddShownSlots(*root, region, {0, 0, width, height});
  // Pixels outside the region are cut away from the window.
  gdk_window_shape_combine_region(gdk, region, 0, 0);
  cairo_region_destroy(region);
}

void GtkHostWindow::SetTextInputRect(const Rect& rect) {
  // An empty caret still gives the input method a 1x1 location.
  const GdkRectangle r{rect.left, rect.top, std::max(1, rect.Width()), std::max(1, rect.Height())};
  gtk_im_context_set_cursor_location(im_, &r);
}

void GtkHostWindow::SetTaskbarProgress(TaskbarState state, int percent) {
  TaskbarProgress(state, percent);
}

int GtkHostWindow::Scale() const {
  // Any factor of 2 or more reports 2: a factor of 3 gives 2.
  return gtk_widget_get_scale_factor(window_) >= 2 ? 2 : 1;
}

void GtkHostWindow::AfterFirstPaint(std::function<void()> task) {
  // After the first paint, tasks are posted at once; before it they wait in afterFirstPaint_ for
  // OnDraw.
  if (painted_)
    MessageLoop::Current().Post(std::move(task));
  else
    afterFirstPaint_.push_back(std::move(task));
}

bool GtkHostWindow::EditFocused() const {
  Control* focus = owner_.Manager().GetFocus();
  // The focused control counts as an edit when it answers the "Edit" interface.
  return focus && focus->GetInterface(u"Edit");
}

gboolean GtkHostWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // The clip is rounded outward: extents 10.5..20.2 become 10..21, so a partly covered edge pixel
  // is repainted.
  const Rect clip{static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                  static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))};
  cairo_save(cr);
  // A blending window is cleared to full transparency with SOURCE, so the skin's own alpha shows;
  // any other window is painted white beneath the skin.
  if (w->layered_ && w->composited_) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  } else {
    cairo_set_source_rgb(cr, 1, 1, 1);
  }
  cairo_paint(cr);
  // Restoring puts back the default operator before HostPaint draws.
  cairo_restore(cr);
  w->owner_.HostPaint(cr, clip);
  const Rect caret = w->owner_.Manager().CaretRect();
  // The input method's cursor location follows the caret on every paint.
  if (!caret.IsEmpty()) w->SetTextInputRect(caret);
  if (!w->painted_) {
    // After this frame, not inside it.
    w->painted_ = true;
    // exchange leaves the list empty, and painted_ is already set, so later AfterFirstPaint calls
    // post directly.
    for (auto& task : std::exchange(w->afterFirstPaint_, {}))
      MessageLoop::Current().Post(std::move(task));
  }
  return TRUE;
}

gboolean GtkHostWindow::OnButtonPress(GtkWidget* widget, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  // Only the left button is handled; other buttons go on to GTK.
  if (e->button != 1) return FALSE;
  gtk_widget_grab_focus(widget);
  // GTK sends a plain press for each click and then a 2BUTTON_PRESS, so a double click reaches the
  // owner as clicks 1, 1, 2; a triple press is swallowed.
  const int clicks = e->type == GDK_2BUTTON_PRESS ? 2 : 1;
  if (e->type == GDK_3BUTTON_PRESS) return TRUE;
  // Window and screen coordinates are both truncated to whole pixels.
  w->owner_.HostButtonDown({static_cast<int>(e->x), static_cast<int>(e->y)},
                           {static_cast<int>(e->x_root), static_cast<int>(e->y_root)}, clicks);
  return TRUE;
}

gboolean GtkHostWindow::OnButtonRelease(GtkWidget*, GdkEventButton* e, gpointer self) {
  if (e->button != 1) return FALSE;
  static_cast<GtkHostWindow*>(self)->owner_.HostButtonUp(
      {static_cast<int>(e->x), static_cast<int>(e->y)});
  return TRUE;
}

gboolean GtkHostWindow::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  static_cast<GtkHostWindow*>(self)->owner_.HostMouseMove(
      {static_cast<int>(e->x), static_cast<int>(e->y)});
  return TRUE;
}

gboolean GtkHostWindow::OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self) {
  static_cast<GtkHostWindow*>(self)->owner_.HostMouseLeave();
  // FALSE lets GTK handle the leave as well.
  return FALSE;
}

gboolean GtkHostWindow::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = 1;
  if (e->direction == GDK_SCROLL_DOWN) delta = -1;
  // A smooth event is one step by the sign of delta_y, whatever its size: -0.3 gives 1 (up).
  if (e->direction == GDK_SCROLL_SMOOTH) delta = e->delta_y < 0 ? 1 : -1;
  if (delta)
    static_cast<GtkHostWindow*>(self)->owner_.HostScroll(
        {static_cast<int>(e->x), static_cast<int>(e->y)}, delta);
  // Horizontal scrolls give 0, reach no control, and are still consumed.
  return TRUE;
}

gboolean GtkHostWindow::OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  // GDK's modifier state becomes the toolkit's modifier flags.
  const int64_t mods = ModifiersOf(e->state);
  // Typing goes through the input method while an edit has the focus; shortcuts do not.
  if (w->EditFocused() && !(mods & (kModControl | kModAlt)) &&
      gtk_im_context_filter_keypress(w->im_, e))
    return TRUE;
  // Keys the input method did not take, and every key with Control or Alt held, go to the owner; a
  // keyval with no virtual key gives 0 and is dropped but still consumed.
  const uint32_t key = VirtualKeyOf(e->keyval);
  if (key) w->owner_.HostKeyDown(key, mods);
  return TRUE;
}

gboolean GtkHostWindow::OnKeyRelease(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  // Releases go only to the input method, and only while an edit has the focus; the owner gets no
  // key-up.
  if (w->EditFocused()) gtk_im_context_filter_keypress(w->im_, e);
  return TRUE;
}

void GtkHostWindow::OnCommit(GtkIMContext*, const char* text, gpointer self) {
  // Committed UTF-8 text reaches the owner as UTF-16.
  static_cast<GtkHostWindow*>(self)->owner_.HostText(Utf8ToWide(text));
}

gboolean GtkHostWindow::OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  // Only a move is reported; the event's size is ignored and rect_ keeps its own.
  if (e->x != w->rect_.left || e->y != w->rect_.top) {
    w->rect_ = Rect::FromXYWH(e->x, e->y, w->rect_.Width(), w->rect_.Height());
    w->owner_.HostMoved({e->x, e->y});
  }
  return FALSE;
}

gboolean GtkHostWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkHostWindow*>(self)->owner_.HostCloseRequest();
  return TRUE;  // the window decides; GTK never destroys it on its own
}

gboolean GtkHostWindow::OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  // Tracks minimizing done by the window manager as well as through Show.
  static_cast<GtkHostWindow*>(self)->minimized_ =
      (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean GtkHostWindow::OnFocus(GtkWidget*, GdkEventFocus* e, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  // The input method's focus follows the toplevel's focus.
  if (e->in)
    gtk_im_context_focus_in(w->im_);
  else
    gtk_im_context_focus_out(w->im_);
  // FALSE lets GTK's own focus handling run too.
  w->owner_.HostFocusChanged(e->in);
  return FALSE;
}

}  // namespace SkinUI
