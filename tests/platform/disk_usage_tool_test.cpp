// The disk usage tool offered for a full drive: found only among the system's own programs, never
// in the working folder or on a PATH someone else set, and run as the desktop user.
#include "platform/disk_usage_tool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "os_test_env.h"
#include "platform/folder_utils.h"
#include "platform/os/system_programs.h"
#include "support/other_user.h"
#include "support/temp_dir.h"
#include "xml/utf.h"

namespace {

namespace fs = std::filesystem;

class DiskUsageToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
    chmod(dir_.Path().c_str(), 0755);
    fs::create_directories(Tools());
    fs::create_directories(Out());
    chmod(Out().c_str(), 0777);
    nuv::os::SetSystemProgramFolders({Tools()});
  }
  void TearDown() override { nuv::os::SetSystemProgramFolders({}); }

  std::string Tools() const { return dir_.File("tools"); }
  std::string Out() const { return dir_.File("out"); }
  // A stand-in tool that writes who ran it and with what into out/<name>.
  std::string Tool(const std::string& folder, const std::string& name) const {
    const std::string path = folder + "/" + name;
    const std::string out = Out() + "/" + name;
    WriteWholeFile(path, "#!/bin/sh\nprintf '%s|%s|%s' \"$(id -u)\" \"$1\" \"$(pwd)\" > " + out +
                             ".tmp && mv " + out + ".tmp " + out + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Ran(const std::string& name) const { return ReadWholeFile(Out() + "/" + name); }

  TempDir dir_;
};

TEST_F(DiskUsageToolTest, NoToolMeansNoLaunchWhateverTheWorkingFolderAndPathHold) {
  // Planted where a lookup by PATH (with "." on it) or by a bare name would find them.
  const std::string planted = dir_.File("planted");
  fs::create_directories(planted);
  for (const char* name : {"cleanmgr", "baobab", "filelight", "xdg-open"}) Tool(planted, name);
  ScopedEnv path("PATH", ".:" + planted + ":/usr/bin:/bin");
  const fs::path before = fs::current_path();
  fs::current_path(planted);
  EXPECT_EQ(platform::FindDiskUsageTool(), "");
  EXPECT_EQ(platform::OpenDiskUsageTool(u"/opt/Capturo/"), -1);
  fs::current_path(before);
  for (const char* name : {"cleanmgr", "baobab", "filelight", "xdg-open"})
    EXPECT_FALSE(fs::exists(Out() + "/" + name)) << name;
}

TEST_F(DiskUsageToolTest, TheToolRunsAsTheDesktopUserOnTheDrive) {
  Tool(Tools(), "xdg-open");
  Tool(Tools(), "filelight");
  EXPECT_EQ(platform::FindDiskUsageTool(), Tools() + "/filelight");
  Tool(Tools(), "baobab");
  ASSERT_EQ(platform::FindDiskUsageTool(), Tools() + "/baobab");

  ScopedEnv sudo("SUDO_USER", "nobody");
  EXPECT_EQ(platform::OpenDiskUsageTool(u"/opt/Capturo/"), 0);
  // The drive that holds the folder, not "/o" from its first two characters; never the working
  // folder of whoever started the program.
  const std::string drive = WideToUtf8(platform::GetDriveRootOf(u"/opt/Capturo/"));
  EXPECT_EQ(Ran("baobab"), std::to_string(other_user::kUid) + "|" + drive + "|/");
}

TEST_F(DiskUsageToolTest, AToolSomeoneElseCouldHaveChangedIsPassedOver) {
  const std::string theirs = Tool(Tools(), "baobab");
  other_user::Give(theirs);
  const std::string open = Tool(Tools(), "filelight");
  chmod(open.c_str(), 0777);
  Tool(Tools(), "xdg-open");
  EXPECT_EQ(platform::FindDiskUsageTool(), Tools() + "/xdg-open");
  // A folder of tools that someone else owns holds nothing to run.
  other_user::Give(Tools());
  EXPECT_EQ(platform::FindDiskUsageTool(), "");
}

}  // namespace
