#include "session/nuv_mgr.h"

#include "engine/downloader_manager.h"
#include "platform/folder_utils.h"

NuvMgr::NuvMgr() : NuvMgr(std::make_unique<ns_NUK::DownloaderManager>()) {}

NuvMgr::NuvMgr(std::unique_ptr<ns_NUK::IDownloaderManager> front) : downloader(std::move(front)) {
  std::u16string x86Folder;
  std::u16string nativeFolder;
  platform::GetProgramFilesFolders(x86Folder, nativeFolder);
  installRoot = nativeFolder;
  if (downloader) downloader->SetCallBack(this);
}

NuvMgr::~NuvMgr() {
  ShutdownEngine();
  downloader.reset();
}

void NuvMgr::RemoveAllTasks() {
  if (!downloader) return;
  // One removal per task rather than the engine's remove-all: it is queued behind any start of
  // ours still waiting, so a download that was about to begin is stopped as well.
  for (const auto& task : tasks) downloader->RemoveTask(task->id);
}

void NuvMgr::ShutdownEngine() {
  std::call_once(engineShutdown_, [this] {
    if (!downloader) return;
    RemoveAllTasks();
    downloader->Shutdown();
  });
}

NuvTask* NuvMgr::FindTask(int32_t taskId) {
  for (const auto& task : tasks)
    if (task->id == taskId) return task.get();
  return nullptr;
}

NuvMgr& GetNuvMgr() {
  static NuvMgr mgr;
  return mgr;
}
