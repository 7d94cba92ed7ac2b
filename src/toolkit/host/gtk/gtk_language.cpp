// The language of GTK's own texts (the folder chooser's buttons, places and columns). GTK takes
// them from gettext, which follows LANGUAGE unless the message locale is plain "C"; a machine
// without generated locales leaves it there, so the built-in UTF-8 locale stands in. A language
// whose translations the machine lacks shows GTK's English texts.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include "toolkit/host/gtk/gtk_host_impl.h"

namespace SkinUI {

void GtkHost::SetUiLanguage(const std::string& languages) {
  if (languages.empty()) return;
  const char* messages = setlocale(LC_MESSAGES, nullptr);
  if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    setlocale(LC_MESSAGES, "C.UTF-8");
  // The UI thread changes the environment once, before any dialog exists.
  setenv("LANGUAGE", languages.c_str(), 1);
  // Lookups cached under the old language list are not reused.
  textdomain(textdomain(nullptr));
}

}  // namespace SkinUI
