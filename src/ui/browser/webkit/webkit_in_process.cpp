// The WebKit views linked into the process itself, with the program's own services.
#include "ui/browser/web_view_services.h"
#include "ui/browser/webkit/webkit_engine.h"

void InstallWebKitEngine() {
  SetWebEngineFactory(WebKitEngineFactory(ProgramWebViewServices()));
}
