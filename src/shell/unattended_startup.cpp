#include "shell/unattended_startup.h"

#include <cstdio>
#include <mutex>

#include "http/system_proxy.h"
#include "lang/language_table.h"
#include "log/log_folder.h"
#include "session/nuv_mgr.h"
#include "shell/startup.h"
#include "shell/unattended_run.h"
#include "shell/unattended_signals.h"
#include "shell/window_startup.h"
#include "xml/utf.h"

int RunUnattendedStartup(const std::vector<std::string>& args, const UnattendedOptions& options,
                         NuvMgr& mgr) {
  // Caught from the first moment: a stop during the preparation also ends the run in order.
  StopSignals signals;
  UnattendedResult result{UnattendedExit::kStartupStopped, {}};
  std::u16string languageName;

  StartupHooks hooks;
  hooks.unattended = true;
  hooks.configure = [&](NuvMgr& session, LanguageTable&) {
    // A proxy value that can't be used would fail every download only after all the retries;
    // the administrator learns it at once (the value's problem is on standard error already).
    for (const char* scheme : {"http", "https"}) {
      const ProxyChoice& proxy = SystemProxySettings().ForScheme(scheme);
      if (proxy.kind != ProxyChoice::kUnusable) continue;
      result = {UnattendedExit::kBadCommandLine,
                "the proxy variable " + proxy.source + " is unusable; nothing was downloaded"};
      return false;
    }
    if (!options.language.empty()) {
      const LanguageChoice choice = ChooseUnattendedLanguage(options.language, session.Languages);
      if (choice.name.empty()) {
        result = {UnattendedExit::kBadCommandLine, choice.message + "; nothing was downloaded"};
        return false;
      }
      languageName = choice.name;
    }
    // Over what an earlier run's configuration said: this run's command line decides.
    std::lock_guard<std::mutex> hold(session.runConfigLock);
    if (!languageName.empty()) session.SelectLang = languageName;
    if (!options.installPath.empty()) session.InstallPath = options.installPath;
    return true;
  };
  hooks.openWindow = OpenMainWindowOffscreen;
  hooks.runWindow = [&](NuvMgr& session, LanguageTable& strings) {
    result = RunUnattendedWindow(session, strings, languageName);
  };

  RunStartup(args, mgr, hooks);
  if (result.code == UnattendedExit::kStartupStopped && result.message.empty())
    result.message = "the start-up stopped; the log " + DefaultLogFilePath() + " says why";
  if (!result.message.empty()) std::fprintf(stderr, "nuv: %s\n", result.message.c_str());
  return ExitCode(result.code);
}
