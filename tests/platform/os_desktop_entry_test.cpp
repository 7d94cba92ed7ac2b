// The desktop entry that root writes into another account's desktop folder, with that account
// (nobody) as the attacker: it controls its home and may swap any name there at any moment.
#include "platform/os/desktop_entry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class DesktopEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
    // nobody's home and desktop, and a file of root's beside them to aim at; nobody may pass
    // through the test folder to reach its home.
    chmod(dir_.Path().c_str(), 0755);
    fs::create_directories(Home() + "/Desktop");
    other_user::Give(Home());
    other_user::Give(Home() + "/Desktop");
    WriteWholeFile(RootsFile(), "root's own");
    chmod(RootsFile().c_str(), 0600);
  }
  void TearDown() override { nuv::os::SetDesktopEntryWrittenHook(nullptr); }

  std::string Home() const { return dir_.File("home"); }
  std::string RootsFile() const { return dir_.File("roots-file"); }
  nuv::os::DesktopPlace Place(const std::string& folder) const {
    return {{"nobody", other_user::kUid, other_user::kGid, Home()}, folder};
  }
  bool Write(const std::string& folder, std::string* why = nullptr) const {
    return nuv::os::WriteDesktopEntry(Place(folder), "nuv", "/opt/nuv", "/opt", why);
  }
  // The file of root's is as it was: root's, private and unchanged.
  void ExpectRootsFileUntouched() const {
    struct stat st {};
    ASSERT_EQ(lstat(RootsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadWholeFile(RootsFile()), "root's own");
  }

  TempDir dir_;
};

TEST_F(DesktopEntryTest, TheEntryIsTheUsersOwnAndExecutable) {
  ASSERT_TRUE(Write(Home() + "/Desktop"));
  struct stat st {};
  ASSERT_EQ(lstat((Home() + "/Desktop/nuv.desktop").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, other_user::kUid);
  EXPECT_EQ(st.st_gid, other_user::kGid);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_NE(ReadWholeFile(Home() + "/Desktop/nuv.desktop").find("\nExec=\"/opt/nuv\"\n"),
            std::string::npos);
  EXPECT_TRUE(nuv::os::RemoveDesktopEntry(Place(Home() + "/Desktop"), "nuv"));
  EXPECT_FALSE(fs::exists(Home() + "/Desktop/nuv.desktop"));
}

// The user swaps the entry for a link to a root file right after root wrote it: a writer that
// gives the file to the user by path would give away root's file.
TEST_F(DesktopEntryTest, ASwapBetweenTheWriteAndTheHandOverChangesNothingOfRoots) {
  const std::string entry = Home() + "/Desktop/nuv.desktop";
  bool swapped = false;
  nuv::os::SetDesktopEntryWrittenHook([&](const std::string& path) {
    EXPECT_EQ(path, entry);
    swapped = other_user::Shell("rm -f '" + path + "' && ln -s '" + RootsFile() + "' '" + path +
                                "'") == 0;
  });
  Write(Home() + "/Desktop");
  ASSERT_TRUE(swapped);
  ExpectRootsFileUntouched();
  // A hard link to the root file under the entry's name is replaced, never written through.
  nuv::os::SetDesktopEntryWrittenHook(nullptr);
  fs::remove(entry);
  other_user::PlantHardLink(entry, RootsFile());
  ASSERT_TRUE(Write(Home() + "/Desktop"));
  ExpectRootsFileUntouched();
}

// A desktop folder that is not a real folder of the user's inside its home gets no entry, and the
// entry there is not removed either.
TEST_F(DesktopEntryTest, OnlyARealFolderOfTheUsersInsideItsHomeIsTheDesktop) {
  const std::string rootsFolder = dir_.File("roots-folder");
  fs::create_directory(rootsFolder);
  WriteWholeFile(rootsFolder + "/nuv.desktop", "root's entry");
  struct Case {
    const char* name;
    std::string folder;
    void (*plant)(const std::string& home, const std::string& rootsFolder);
    const char* why;
  };
  const Case cases[] = {
      {"a root folder named as the desktop (user-dirs.dirs)", rootsFolder,
       [](const std::string&, const std::string&) {}, "not inside the home"},
      {"the desktop is a link to a root folder", Home() + "/Linked",
       [](const std::string& home, const std::string& target) {
         other_user::PlantLink(home + "/Linked", target);
         other_user::Give(home + "/Linked");
       },
       "Linked: a link"},
      {"a link on the way below the home", Home() + "/Via/Desktop",
       [](const std::string& home, const std::string&) {
         other_user::PlantLink(home + "/Via", home);
         other_user::Give(home + "/Via");
       },
       "Via: a link"},
      {"a folder of root's in the home", Home() + "/RootsDesktop",
       [](const std::string& home, const std::string&) {
         fs::create_directory(home + "/RootsDesktop");
       },
       "owned by uid 0"},
      {"out of the home with ..", Home() + "/Desktop/../../roots-folder",
       [](const std::string&, const std::string&) {}, "not inside the home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(Home(), rootsFolder);
    std::string why;
    EXPECT_FALSE(Write(c.folder, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(nuv::os::RemoveDesktopEntry(Place(c.folder), "nuv", &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(ReadWholeFile(rootsFolder + "/nuv.desktop"), "root's entry");
    EXPECT_EQ(std::distance(fs::directory_iterator(rootsFolder), fs::directory_iterator()), 1);
  }
}

}  // namespace
