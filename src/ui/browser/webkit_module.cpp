/*
 * Loads the WebKit views module once per process and, when its factory symbol resolves, installs
 * that factory with the program's services so that views created afterwards are WebKit views.
 * Otherwise it switches to views that load nothing and logs why.
 */
#include "ui/browser/webkit_module.h"

#include "log/simple_log.h"
#include "platform/os/own_module.h"
#include "ui/browser/web_engine.h"
#include "ui/browser/web_view_services.h"
#include "ui/browser/webkit/webkit_module_entry.h"

bool InstallWebKitModule() {
  // Loaded once: a module stays for the process's life (its views and their code with it).
  static const nuv::os::OwnModule module = nuv::os::LoadOwnModule(kWebKitModuleFile);
  auto factoryOf = reinterpret_cast<decltype(&nuv_webkit_factory)>(
      nuv::os::OwnModuleSymbol(module, "nuv_webkit_factory"));
  // A null symbol with an empty module.problem is logged as "no factory".
  if (!factoryOf) {
    NUV_LOG(2,
            "[WARN] web views, module [%s] not loaded (%s): the banner stays hidden and the "
            "agreement pages open in the browser.",
            module.path.c_str(), module.problem.empty() ? "no factory" : module.problem.c_str());
    UseNoWebViews();
    return false;
  }
  WebEngineFactory factory;
  factoryOf(&ProgramWebViewServices(), &factory);
  SetWebEngineFactory(std::move(factory));
  NUV_LOG(3, "[INFO] web views, module [%s] loaded.", module.path.c_str());
  return true;
}
