// The checks before a download, with the user in the loop: the installed version, the running
// product, the administrator-folder rule, and the install folder's write access and room.
#include "analytics/usage_tracker.h"
#include "log/simple_log.h"
#include "platform/disk_usage_tool.h"
#include "platform/folder_utils.h"
#include "platform/os/file_trust.h"
#include "platform/os/process_scan.h"
#include "platform/process_launch.h"
#include "platform/registry.h"
#include "platform/version_text.h"
#include "session/config_number.h"
#include "session/nuv_mgr.h"
#include "toolkit/controls/edit.h"
#include "ui/install_folder_text.h"
#include "ui/text_format.h"
#include "ui/nuv_wnd.h"
#include "xml/utf.h"

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

// A folder that does not exist yet is created at the start of the install: what matters then is
// whether its nearest existing parent can be written.
bool CanWriteOrCreate(const std::u16string& folder) {
  std::u16string existing = folder;
  while (!existing.empty() && !platform::FolderExists(existing)) {
    while (existing.size() > 1 && existing.back() == u'/') existing.pop_back();
    const std::u16string parent = platform::ParentFolder(existing);
    if (parent.empty() || parent == existing) break;
    existing = parent;
  }
  return platform::CanWriteToFolder(existing);
}

}  // namespace

bool NuvWnd::AdminFolderAllowed(const std::u16string& folder) {
  if (mgr_.EffectiveAllowAdminPath() != u"0" || !platform::IsUnderSystemFolder(folder)) return true;
  ShowMessageBox(MessageBoxType::kWarning, u"", Text(u"tipmsg_adminpath"), Text(u"ok"),
                 Text(u"cancel"));
  return false;
}

bool NuvWnd::ConfirmInstalledVersion() {
  std::u16string installed;
  platform::GetInstalledVersion(mgr_.ProductBrand,
                                static_cast<uint32_t>(DecimalValue(mgr_.ProductID)), installed);
  const std::u16string offered = mgr_.ServerField(&ServerRecord::version);
  const int cmp = platform::CompareVersions(offered, installed);
  NUV_LOG(3, "[INFO] server_ver=[%s], installed_ver=[%s], cmp=[%d]", WideToUtf8(offered).c_str(),
          WideToUtf8(installed).c_str(), cmp);
  if (cmp >= 1 || installed.empty()) return true;

  NUV_LOG(3, "[INFO] installed.");
  TrackEvent("downloader_cover_pop");
  const int answer = ShowMessageBox(MessageBoxType::kWarning, u"", Text(u"tipmsg_installed"),
                                    Text(u"ok"), Text(u"cancel"));
  const std::string version = WideToUtf8(installed);
  if (answer == kOk) {
    NUV_LOG(3, "[INFO] installed tipmsg btn_ok.");
    analytics::GetUsageTracker().TrackCover(version, "downloader_cover_yes");
    return true;
  }
  NUV_LOG(3, "[INFO] installed tipmsg btn_cancel.");
  analytics::GetUsageTracker().TrackCover(version, "downloader_cover_no");
  return false;
}

bool NuvWnd::ProductRunning() {
  const uint32_t pid = static_cast<uint32_t>(DecimalValue(mgr_.ProductID));
  std::u16string program = platform::GetInstalledName(mgr_.ProductBrand, pid);
  if (program.empty()) program = platform::GetInstalledPath(mgr_.ProductBrand, pid);
  if (program.empty()) return false;
  const std::optional<nuv::os::RunningProcess> running =
      nuv::os::FindProcessByExecutable(WideToUtf8(program));
  if (!running) return false;

  std::u16string name = program;
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  if (size_t slash = name.rfind(u'\\'); slash != std::u16string::npos) name = name.substr(slash + 1);
  NUV_LOG(3, "[INFO] show product running tip, product=[%s].", WideToUtf8(name).c_str());
  TrackEvent("pop_view", "page", "install_error_software");
  const std::u16string text = FormatLanguageText(Text(u"product_is_running_tip"), {name}, 255);
  const int answer = ShowMessageBox(MessageBoxType::kWarning, u"", text, Text(u"ok"), u"");
  NUV_LOG(3, "[INFO] show product running tip, ret=[%d].", answer);
  if (answer == kOk) {
    TrackPopClick("install_error_software", "ok");
    // Another program's windows belong to the desktop's window manager, which takes no orders
    // from a root process here: the box has named the program for the user to close.
    NUV_LOG(3, "[INFO] product running, pid=[%d].", running->pid);
  } else {
    TrackPopClick("install_error_software", "close");
  }
  return true;
}

bool NuvWnd::CheckInstallFolder() {
  NUV_LOG(3, "[INFO] check install path, begin.");
  bool passed = false;
  // Every round asks the user; the loop ends when the folder passes or the user closes a box.
  for (;;) {
    const std::u16string folder =
        editInstallDir_ ? TrimWhiteSpace(editInstallDir_->GetText()) : std::u16string();
    if (!AdminFolderAllowed(folder)) break;

    // A folder the installers cannot be given, one another account could change under the
    // installers running as root, or one the window cannot write to, gets the same question:
    // choose another.
    const bool carryable = IsCarryableInstallFolder(folder);
    const std::string distrust =
        carryable ? nuv::os::FolderToMakeDistrust(WideToUtf8(folder)) : std::string();
    if (!carryable || !distrust.empty() || !CanWriteOrCreate(folder)) {
      if (!carryable)
        NUV_LOG(2, "[WARN] check dir=[%s] not usable by the installers.",
                WideToUtf8(folder).c_str());
      else if (!distrust.empty())
        NUV_LOG(2, "[WARN] check dir=[%s] refused (%s).", WideToUtf8(folder).c_str(),
                distrust.c_str());
      else
        NUV_LOG(2, "[WARN] check dir=[%s] no write access.", WideToUtf8(folder).c_str());
      TrackEvent("pop_view", "page", "install_error_folder");
      const int answer = ShowMessageBox(MessageBoxType::kWarning, Text(u"install_error"),
                                        Text(u"unavailable_dir_tip"), Text(u"ok"), u"");
      if (answer == kOk) {
        TrackPopClick("install_error_folder", "ok");
        NUV_LOG(3, "[INFO] unavailable dir, call change location.");
        PickInstallFolder();
        continue;
      }
      NUV_LOG(3, "[INFO] unavailable dir, close.");
      TrackPopClick("install_error_folder", "close");
      break;
    }

    if (mgr_.CheckSpace(folder, true)) {
      passed = true;
      break;
    }
    TrackEvent("pop_view", "page", "install_error_disk");
    NUV_LOG(3, "[INFO] show not enough disk space tip.");
    // Without a tool to offer, the box says so instead of showing a button that can't work.
    const bool cleanUp = !platform::FindDiskUsageTool().empty();
    const int answer =
        ShowMessageBox(MessageBoxType::kWarning, Text(u"install_error"),
                       Text(u"not_enough_disk_space") + u" " + Text(u"change_dir_or_clean_disk") +
                           (cleanUp ? u"" : u" " + Text(u"no_clean_disk_tool")),
                       Text(u"change_install_location"), cleanUp ? Text(u"clean_disk") : u"");
    NUV_LOG(3, "[INFO] show not enough disk space tip, ret=[%d].", answer);
    if (answer == kOk) {
      NUV_LOG(3, "[INFO] call change location.");
      TrackPopClick("install_error_disk", "change_install_location");
      PickInstallFolder();
      continue;
    }
    if (answer == kCancel) {
      NUV_LOG(3, "[INFO] call clean_mgr.");
      TrackPopClick("install_error_disk", "clean_disk");
      const int ret = platform::OpenDiskUsageTool(folder);
      NUV_LOG(3, "[INFO] call clean_mgr, ret=[%d].", ret);
      mgr_.UpdateSaveFolder();
      continue;
    }
    NUV_LOG(2, "[WARN] close not enough disk space tip.");
    TrackPopClick("install_error_disk", "close");
    passed = mgr_.CheckSpace(folder, false);
    if (!passed) NUV_LOG(1, "[ERROR] disk space less then package size.");
    break;
  }
  NUV_LOG(3, "[INFO] check install path, end ret=[%d].", passed ? 1 : 0);
  return passed;
}

bool NuvWnd::MakeInstallFolder(const std::u16string& folder) {
  if (folder.empty() || platform::CreateFolderChain(folder)) return true;
  NUV_LOG(2, "[WARN] install path no exist.");
  ShowMessageBox(MessageBoxType::kError, u"", Text(u"errmsg_pathnoexist"), Text(u"ok"), u"");
  return false;
}
