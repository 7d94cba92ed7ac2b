// Faults of the machine around the install step of a whole run: the registry held by another
// process or broken, the install folder's disk full. The package installer cannot finish, so the
// run must not count it as installed; the verified package and the run configuration stay, so
// that nothing has to be fetched again; and once the fault is gone the next install completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e_run.h"
#include "platform/os/process.h"
#include "support/patience.h"
#include "xml/utf.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kPid = "30021";
constexpr const char* kPackage = "capturo-30021.run";

class RunFaultTest;

struct InstallFault {
  const char* name;
  // Brings the fault about before the run; false when this machine cannot.
  bool (RunFaultTest::*arrange)();
  // Takes it away after the first failed install; nullptr: it stays for the whole run.
  void (RunFaultTest::*clear)();
};

class RunFaultTest : public E2eRunTest, public ::testing::WithParamInterface<InstallFault> {
 public:
  bool LockRegistry() {
    const std::string ready = Root() + "locker.ready";
    nuv::os::SpawnOptions options;
    options.nullStdio = true;
    locker_ = nuv::os::Spawn({REGISTRY_LOCKER_PATH, MachineRegistry(), ready}, options).pid;
    if (locker_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + Patience(30s);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);  // another process's file: nothing to wait on
    return std::filesystem::exists(ready);
  }
  void UnlockRegistry() {
    if (locker_ <= 0) return;
    kill(locker_, SIGKILL);
    nuv::os::WaitForExit(locker_);
    locker_ = -1;
  }

  // The machine hive replaced by bytes that are no database (its log files go with it).
  bool CorruptRegistry() {
    garbage_.assign(8192, '\0');
    for (size_t i = 0; i < garbage_.size(); ++i)
      garbage_[i] = static_cast<char>((i * 131 + 7) % 251);
    const std::string db = MachineRegistry();
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(db + suffix);
    WriteWholeFile(db + ".new", garbage_);
    std::filesystem::rename(db + ".new", db);
    return true;
  }

  // The install folder on a file system with room for the folders but not for the product.
  bool FillInstallDisk() {
    if (geteuid() != 0) return false;
    if (mount("tmpfs", InstallFolder().c_str(), "tmpfs", 0, "size=16k") != 0) return false;
    mounted_ = true;
    return true;
  }
  void FreeInstallDisk() {
    mount("tmpfs", InstallFolder().c_str(), "tmpfs", MS_REMOUNT, "size=256m");
  }

 protected:
  void TearDown() override {
    UnlockRegistry();
    if (mounted_) umount2(InstallFolder().c_str(), MNT_DETACH);
    E2eRunTest::TearDown();
  }

  std::string MachineRegistry() const { return Root() + "registry/hklm.db"; }

  static std::vector<int32_t> InstallCodes(const TestWindow& window) {
    std::vector<int32_t> codes;
    for (const TestWindow::Event& e : window.Installs())
      if (e.taskId == std::stoi(kPid)) codes.push_back(e.code);
    return codes;
  }

  std::string garbage_;

 private:
  pid_t locker_ = -1;
  bool mounted_ = false;
};

TEST_P(RunFaultTest, InstallFailsClearlyKeepsWhatWasFetchedAndCompletesOnceTheFaultIsGone) {
  const InstallFault& fault = GetParam();
  // The server names the digest, so the package is kept through failed installs.
  const std::string url = ServePackage(kPackage, SetupSettings("Capturo"));
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + Served(kPackage).md5 + "</md5_64>");
  UseProduct({kPid, url, {}});
  if (!(this->*fault.arrange)()) GTEST_SKIP() << "this machine cannot bring the fault about";

  TestWindow window;
  NuvMgr mgr;
  bool keptAtFirstFailure = false;
  int installs = 0;
  window.SetInstallHook([&](NuvTask& task, int32_t code) {
    if (++installs != 1 || code == 0) return;
    keptAtFirstFailure = std::filesystem::exists(WideToUtf8(task.SavePath())) &&
                         std::filesystem::exists(WideToUtf8(mgr.runConfigPath));
    if (fault.clear) (this->*fault.clear)();
  });
  const RunOutcome outcome = Run(mgr, window);
  ASSERT_FALSE(outcome.timedOut);

  const std::vector<int32_t> codes = InstallCodes(window);
  ASSERT_FALSE(codes.empty());
  EXPECT_NE(codes.front(), 0) << "the installer could not finish, yet the run took it as done";
  EXPECT_TRUE(keptAtFirstFailure) << "the package or the run configuration went with the failure";
  EXPECT_EQ(Reports("install err=" + std::to_string(codes.front())), 1);
  // Downloaded once: every later install ran the kept, verified package.
  ASSERT_EQ(window.Finished().size(), 1u);
  EXPECT_EQ(window.Finished().front().code, 0);

  NuvTask* task = mgr.FindTask(std::stoi(kPid));
  ASSERT_NE(task, nullptr);
  if (fault.clear) {
    EXPECT_TRUE(outcome.installed);
    EXPECT_EQ(codes, (std::vector<int32_t>{codes.front(), 0}));
    EXPECT_TRUE(std::filesystem::exists(InstallFolder() + "Veltrin/Capturo/Capturo"));
  } else {
    EXPECT_TRUE(outcome.failedPage);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 0);
    EXPECT_EQ(task->installState.load(), kStateFailed);
    // What a later start needs to install without fetching again is all still there.
    EXPECT_TRUE(mgr.Md5Matched(std::stoi(kPid)));
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(task->SavePath())));
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(mgr.runConfigPath)));
  }
  if (!garbage_.empty()) {
    EXPECT_EQ(ReadWholeFile(MachineRegistry()), garbage_) << "written through a broken database";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AroundTheInstall, RunFaultTest,
    ::testing::Values(InstallFault{"RegistryLockedByAnotherProcess", &RunFaultTest::LockRegistry,
                                   &RunFaultTest::UnlockRegistry},
                      InstallFault{"RegistryCorrupt", &RunFaultTest::CorruptRegistry, nullptr},
                      InstallFault{"InstallDiskFull", &RunFaultTest::FillInstallDisk,
                                   &RunFaultTest::FreeInstallDisk}),
    [](const ::testing::TestParamInfo<InstallFault>& info) { return info.param.name; });

}  // namespace
