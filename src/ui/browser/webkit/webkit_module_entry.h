// What the module libnuv-webkit.so exports besides its `nuv_module_abi`.
#pragma once

#include "ui/browser/web_engine.h"

class WebViewServices;

extern "C" {
// The factory of WebKit views using the program's services (which outlive every view).
void nuv_webkit_factory(WebViewServices* services, WebEngineFactory* factory);
}

inline constexpr char kWebKitModuleFile[] = "libnuv-webkit.so";
