// The entry of the module libnuv-webkit.so: the program finds these two symbols with dlsym.
#include "ui/browser/webkit/webkit_module_entry.h"
#include "platform/os/own_module.h"
#include "ui/browser/webkit/webkit_engine.h"

extern "C" {

__attribute__((visibility("default"))) extern const char nuv_module_abi[];
const char nuv_module_abi[] = NUV_MODULE_ABI;

__attribute__((visibility("default"))) void nuv_webkit_factory(WebViewServices* services,
                                                               WebEngineFactory* factory) {
  *factory = WebKitEngineFactory(*services);
}
}
