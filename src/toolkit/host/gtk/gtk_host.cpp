/*
 * Drives the toolkit's message loop from GLib's main loop and answers the host calls with GDK and
 * GTK. The loop's waker calls Schedule, which queues at most one idle Dispatch at a time. Dispatch
 * runs the pending tasks, ends loops when asked, then lets ArmTimer set a single timeout for the
 * earliest toolkit deadline; that timeout calls Dispatch again. RunLoop and RunModalLoop push
 * their GMainLoops on loops_, so Dispatch can end the innermost modal loop once its done test
 * holds, or every loop on a quit. Screen, cursor, clipboard, folder and tray calls go straight to
 * GDK, GTK or GtkTray.
 */
#include "toolkit/host/gtk/gtk_host.h"

#include <chrono>

#include "log/simple_log.h"
#include "platform/os/clipboard.h"
#include "toolkit/host/gtk/gtk_folder_picker.h"
#include "toolkit/host/gtk/gtk_host_impl.h"
#include "toolkit/host/gtk/gtk_tray.h"
#include "toolkit/host/gtk/gtk_window.h"
#include "toolkit/window/message_loop.h"
#include "toolkit/window/window_base.h"
#include "xml/utf.h"

namespace SkinUI {

std::unique_ptr<Host> CreateGtkHost() {
  // X first, Wayland when there is no X server: the windows place themselves (the overlay on
  // the download page sits on the main window's corner, boxes are centred on their owner), which
  // a Wayland client cannot do; on a Wayland desktop X clients go through its Xwayland.
  gdk_set_allowed_backends("x11,wayland");
  // gtk_init_check returns false when no display can be opened; the caller then gets nullptr
  // instead of a host.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkHost>();
}

GtkWidget* GtkWindowOf(WindowBase& window) {
  // A window whose native object belongs to another host, or that has none, yields nullptr.
  auto* native = dynamic_cast<GtkHostWindow*>(window.Native());
  return native ? native->Window() : nullptr;
}

void* GtkFixedOf(WindowBase& window) {
  auto* native = dynamic_cast<GtkHostWindow*>(window.Native());
  return native ? native->Fixed() : nullptr;
}

GtkHost::GtkHost() : tray_(std::make_unique<GtkTray>()) {
  // The waker only asks for a dispatch; the tasks themselves run later on the thread running the
  // GLib loop.
  MessageLoop::Current().SetWaker([this] { Schedule(); });
  // The Linux layer's clipboard reader (the window thread answers it).
  nuv::os::SetClipboardReader([this] { return WideToUtf8(ClipboardText()); });
}

GtkHost::~GtkHost() {
  // Both callbacks capture this, so they are cleared before the host goes.
  nuv::os::SetClipboardReader({});
  MessageLoop::Current().SetWaker({});
  if (timerSource_) g_source_remove(timerSource_);
}

void GtkHost::Schedule() {
  // exchange sets the flag and returns its old value: while a Dispatch is queued but not yet
  // started, further wakes add nothing.
  if (scheduled_.exchange(true)) return;
  // g_idle_add is safe from any thread and wakes the default context.
  g_idle_add_full(G_PRIORITY_DEFAULT, Dispatch, this, nullptr);
}

gboolean GtkHost::Dispatch(gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  // Cleared before RunPending, so a task posted while tasks run queues a fresh Dispatch instead of
  // being left waiting.
  host->scheduled_ = false;
  MessageLoop& loop = MessageLoop::Current();
  loop.RunPending();
  // A quit ends every nested GMainLoop at once. Otherwise only the innermost loop's done test is
  // checked; the outer loop has none, so only a quit ends it.
  if (loop.QuitRequested()) {
    for (Loop& l : host->loops_) g_main_loop_quit(l.loop);
  } else if (!host->loops_.empty() && host->loops_.back().done && host->loops_.back().done()) {
    g_main_loop_quit(host->loops_.back().loop);
  }
  // Rearmed after every dispatch, because the tasks just run may have added or removed timers.
  host->ArmTimer();
  return G_SOURCE_REMOVE;
}

void GtkHost::ArmTimer() {
  // At most one timeout is pending: the old one goes before the new deadline is set.
  if (timerSource_) {
    g_source_remove(timerSource_);
    timerSource_ = 0;
  }
  std::optional<MessageLoop::Clock::time_point> next = MessageLoop::Current().NextDeadline();
  // With no deadline there is no timeout, and only Schedule wakes the loop.
  if (!next) return;
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(*next - MessageLoop::Current().Now());
  // A deadline 40 ms away gives a 40 ms timeout; one already 5 ms past gives -5, which becomes 0
  // and fires on the next iteration.
  const guint ms = wait.count() <= 0 ? 0 : static_cast<guint>(wait.count());
  timerSource_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer self) -> gboolean {
        // The + turns the captureless lambda into the plain function pointer GLib takes.
        auto* host = static_cast<GtkHost*>(self);
        host->timerSource_ = 0;  // this source ends here; Dispatch arms the next
        Dispatch(self);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

std::unique_ptr<HostWindow> GtkHost::CreateNativeWindow(WindowBase& window,
                                                        const NativeWindowParams& params) {
  auto native = std::make_unique<GtkHostWindow>(window, params);
  // The window is shown only after it is fully built.
  if (params.visible) native->Show(ShowCommand::Show);
  return native;
}

Size GtkHost::ScreenSize() const {
  GdkDisplay* display = gdk_display_get_default();
  // With no primary monitor set, the first monitor stands in; with neither, the size is empty.
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return {r.width, r.height};
}

Point GtkHost::CursorPosition() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

int GtkHost::RunLoop() {
  MessageLoop& loop = MessageLoop::Current();
  // ClearQuit first, so a quit left over from an earlier run does not end this one at once.
  loop.BindToCurrentThread();
  loop.ClearQuit();
  GMainLoop* main = g_main_loop_new(nullptr, FALSE);
  // The outer loop has no done test.
  loops_.push_back({main, nullptr});
  Schedule();  // what was posted before the loop ran
  g_main_loop_run(main);
  loops_.pop_back();
  g_main_loop_unref(main);
  return loop.QuitCode();
}

void GtkHost::RunModalLoop(const std::function<bool()>& done) {
  if (done()) return;
  GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
  // Dispatch checks only the back of loops_, so a modal loop that holds another inside it ends
  // only after that inner one.
  loops_.push_back({nested, done});
  Schedule();
  g_main_loop_run(nested);
  loops_.pop_back();
  g_main_loop_unref(nested);
}

std::u16string GtkHost::ClipboardText() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Waits in a nested loop until the clipboard's owner answers; NULL when there is no text.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (!text) return {};
  std::u16string out = Utf8ToWide(text);
  g_free(text);
  return out;
}

void GtkHost::SetClipboardText(std::u16string_view text) {
  const std::string utf8 = WideToUtf8(text);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(),
                         static_cast<gint>(utf8.size()));
}

std::optional<std::u16string> GtkHost::PickFolder(WindowBase* owner, std::u16string_view title,
                                                  std::u16string_view initialFolder) {
  // An owner with no GtkWindow in this host gets an unowned chooser.
  GtkWidget* parent = owner ? GtkWindowOf(*owner) : nullptr;
  return RunFolderChooser(parent ? GTK_WINDOW(parent) : nullptr, title, initialFolder);
}

bool GtkHost::AddTrayIcon(WindowBase& window, const TrayIconData& data) {
  return tray_->Add(window, data);
}

bool GtkHost::ModifyTrayIcon(WindowBase& window, const TrayIconData& data) {
  return tray_->Modify(window, data);
}

void GtkHost::RemoveTrayIcon(WindowBase& window, uint32_t id) {
  tray_->Remove(window, id);
}

uint32_t GtkHost::TrackPopupMenu(WindowBase&, const std::vector<MenuItem>& items,
                                 Point screenPoint) {
  return GtkTray::TrackMenu(items, screenPoint);
}

}  // namespace SkinUI
