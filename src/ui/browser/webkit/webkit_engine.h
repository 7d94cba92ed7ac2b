// The WebKitGTK 4.1 engine of the web views in the GTK host. This header includes no WebKit.
#pragma once

#include "ui/browser/web_engine.h"

class WebViewServices;

// Views made by this factory are WebKit views (use it with the GTK host installed); the services
// must outlive them. The module libnuv-webkit.so hands this factory to the program.
WebEngineFactory WebKitEngineFactory(WebViewServices& services);

// Makes views created from now on WebKit views, linked into this process (the web view tests);
// the program itself loads them from its module (ui/browser/webkit_module.h).
void InstallWebKitEngine();
