// The folder picker of the GTK host: GTK's folder chooser, owned by the window that asked, held
// inside the screen it opens on (its own default size can exceed a small laptop screen).
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace SkinUI {

// Runs the chooser modally; the chosen folder, or nothing when it was cancelled.
std::optional<std::u16string> RunFolderChooser(GtkWindow* parent, std::u16string_view title,
                                               std::u16string_view initialFolder);

}  // namespace SkinUI
