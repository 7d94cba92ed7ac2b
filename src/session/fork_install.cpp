// The hidden instance of this program that installs the dependents marked for it, started once
// every package of the run is on disk.
#include <string>

#include "platform/os/folders.h"
#include "platform/process_launch.h"
#include "session/nuv_mgr.h"
#include "log/simple_log.h"
#include "xml/utf.h"

bool NuvMgr::ForkInstallDependent() {
  // Only the host starts a fork, and only when some dependent is marked for it and AgreeExtInstall
  // is set. The language is copied under the same lock.
  if (forkMode || !dependentByFork) return false;
  std::u16string language;
  {
    std::lock_guard<std::mutex> hold(runConfigLock);
    if (AgreeExtInstall.empty()) return false;
    language = SelectLang;
  }
  std::u16string hostVersion;
  // The host version comes from the first product task; it stays empty when there is none.
  for (const auto& task : tasks) {
    if (task->type != kTaskProduct) continue;
    hostVersion = task->PackageVersion();
    break;
  }
  // The program path is quoted and followed by key=value arguments, with the window handle written
  // in decimal.
  const std::u16string commandLine = u"\"" + Utf8ToWide(nuv::os::ModulePath()) +
                                     u"\" OnlyForkInstallDependent=1 HostLang=" + language +
                                     u" HostVersion=" + hostVersion + u" HostHwnd=" +
                                     Utf8ToWide(std::to_string(mainWnd));
  NUV_LOG(3, "[INFO] Fork install dependent: \n %s", WideToUtf8(commandLine).c_str());
  const int pid = platform::StartProcessToWaitFor(commandLine, true);
  // A negative pid means the launch failed, and forkPid is then left as it was.
  if (pid < 0) return false;
  forkPid = pid;
  return true;
}

void NuvMgr::WaitForForkInstance() {
  // Exchanging in -1 makes any later call return at once, so each fork is waited for at most once.
  const int pid = forkPid.exchange(-1);
  if (pid < 0) return;
  NUV_LOG(3, "[INFO] Wait for the fork instance, pid=%d.", pid);
  const int code = platform::WaitForProcess(pid);
  NUV_LOG(3, "[INFO] The fork instance ended, code=%d.", code);
}
