/*
 * Looks for the first of three desktop programs found in the system's program folders and runs it
 * on the drive root that holds a folder. It logs each outcome and returns the child's exit code,
 * or -1 when nothing can be started.
 */
#include "platform/disk_usage_tool.h"

#include "log/simple_log.h"
#include "platform/folder_utils.h"
#include "platform/os/process.h"
#include "platform/os/system_programs.h"
#include "xml/utf.h"

namespace platform {

std::string FindDiskUsageTool() {
  for (const char* name : {"baobab", "filelight", "xdg-open"})
    if (std::string tool = nuv::os::FindSystemProgram(name); !tool.empty()) return tool;
  return {};
}

int OpenDiskUsageTool(const std::u16string& folder) {
  const std::string tool = FindDiskUsageTool();
  if (tool.empty()) {
    NUV_LOG(2, "[WARN] no disk usage tool on this system.");
    return -1;
  }
  // The tool is given the drive root, not the folder itself; a folder on no known fixed drive
  // yields "/".
  const std::string drive = WideToUtf8(GetDriveRootOf(folder));
  NUV_LOG(3, "[INFO] disk usage tool=[%s], drive=[%s].", tool.c_str(), drive.c_str());
  nuv::os::SpawnOptions options;
  options.nullStdio = true;
  options.workingFolder = "/";
  options.asUser = nuv::os::UserToDropTo();
  const nuv::os::SpawnResult child = nuv::os::Spawn({tool, drive}, options);
  if (!child.Started()) {
    NUV_LOG(1, "[ERROR] disk usage tool failed to start! err=[%d]", child.error);
    return -1;
  }
  return nuv::os::WaitForExit(child.pid);
}

}  // namespace platform
