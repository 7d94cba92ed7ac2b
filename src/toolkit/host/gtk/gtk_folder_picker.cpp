#include "toolkit/host/gtk/gtk_folder_picker.h"

#include <algorithm>

#include "xml/utf.h"

namespace SkinUI {

namespace {

// The largest part of the work area a chooser takes: room is left for the window manager's frame
// and title, and for a panel the work area may not know of.
constexpr double kWorkAreaShare = 0.8;

GdkRectangle WorkAreaFor(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (parent && gtk_widget_get_window(GTK_WIDGET(parent)))
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(parent)));
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Once mapped: a window manager may have given the chooser its own size after all.
gboolean HoldInWorkArea(GtkWidget* widget, GdkEvent*, gpointer) {
  const GdkRectangle area = WorkAreaFor(GTK_WINDOW(widget));
  const int maxWidth = static_cast<int>(area.width * kWorkAreaShare);
  const int maxHeight = static_cast<int>(area.height * kWorkAreaShare);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  if (width > maxWidth || height > maxHeight)
    gtk_window_resize(GTK_WINDOW(widget), std::min(width, maxWidth), std::min(height, maxHeight));
  return FALSE;
}

}  // namespace

std::optional<std::u16string> RunFolderChooser(GtkWindow* parent, std::u16string_view title,
                                               std::u16string_view initialFolder) {
  // The dialog itself rather than the native chooser: the program runs as root, where no
  // desktop portal of the user answers, and only the dialog can be given a size.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      WideToUtf8(title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Select"),
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // GTK keeps every size it asks for within these hints, the chooser's own default size
  // included, with or without a window manager.
  const GdkRectangle area = WorkAreaFor(parent);
  GdkGeometry hints{};
  hints.max_width = std::max(320, static_cast<int>(area.width * kWorkAreaShare));
  hints.max_height = std::max(240, static_cast<int>(area.height * kWorkAreaShare));
  gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &hints, GDK_HINT_MAX_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), std::min(760, hints.max_width),
                              std::min(540, hints.max_height));
  // A window manager may still map it at the chooser's own size: once shown, it is held in.
  g_signal_connect(dialog, "map-event", G_CALLBACK(HoldInWorkArea), nullptr);
  // Centred on its owner and kept on the screen (GTK clamps a centred window to the monitor).
  gtk_window_set_position(GTK_WINDOW(dialog),
                          parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (!initialFolder.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog),
                                        WideToUtf8(initialFolder).c_str());
  std::optional<std::u16string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = Utf8ToWide(folder);
      g_free(folder);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace SkinUI
