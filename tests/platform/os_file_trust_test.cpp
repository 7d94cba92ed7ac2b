// The folder rule for whatever root creates, writes or starts, tried as an ordinary account
// (nobody) would prepare it: links, folders of its own, folders open to all, names taken before
// root creates them.
#include "platform/os/file_trust.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A fresh test folder holding a folder open to all like /tmp ("shared") and one of root's that an
// attacker would aim at ("victim").
class Scene {
 public:
  Scene() {
    fs::create_directory(Shared());
    chmod(Shared().c_str(), 01777);
    fs::create_directory(Victim());
  }
  std::string Shared() const { return dir_.File("shared"); }
  std::string Victim() const { return dir_.File("victim"); }
  std::string At(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
};

class FileTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
  }
};

// What nobody prepared on the way to a folder; `why` names the level that fails.
TEST_F(FileTrustTest, AFolderIsTrustedOnlyWhenNobodyElseCanChangeAnyLevelOfIt) {
  struct Case {
    const char* name;
    void (*plant)(const Scene&);
    std::string folder;  // below the test folder
    std::string why;     // the reason's end; empty when trusted
  };
  const Case cases[] = {
      {"root's folders", [](const Scene& t) { fs::create_directories(t.At("a/b")); }, "a/b", ""},
      {"a folder in the shared one, made by root",
       [](const Scene& t) { fs::create_directory(t.At("shared/r")); }, "shared/r", ""},
      {"the shared folder itself: others may write into it", [](const Scene&) {}, "shared",
       "shared: mode 1777"},
      {"nobody's link in the shared folder",
       [](const Scene& t) {
         other_user::PlantLink(t.At("shared/l"), t.Victim());
         other_user::Give(t.At("shared/l"));
       },
       "shared/l", "shared/l: a link"},
      {"nobody's link above the folder",
       [](const Scene& t) {
         other_user::PlantLink(t.At("shared/l"), t.Victim());
         other_user::Give(t.At("shared/l"));
         fs::create_directory(t.Victim() + "/in");
       },
       "shared/l/in", "shared/l: a link"},
      {"root's link leading into nobody's folder",
       [](const Scene& t) {
         fs::create_directories(t.At("nobodys/in"));
         other_user::Give(t.At("nobodys"));
         fs::create_directory_symlink(t.At("nobodys/in"), t.At("l"));
         fs::create_directory(t.At("nobodys/in/x"));
       },
       "l/x", "nobodys: owned by uid 65534"},
      {"root's relative link to root's folder",
       [](const Scene& t) {
         fs::create_directories(t.At("real/x"));
         fs::create_directory_symlink("real", t.At("l"));
       },
       "l/x", ""},
      {"'..' out of nobody's folder is judged where it leads",
       [](const Scene& t) {
         fs::create_directories(t.At("nobodys"));
         other_user::Give(t.At("nobodys"));
       },
       "nobodys/../victim", "nobodys: owned by uid 65534"},
      {"a folder of root's open to all at the end of '..'",
       [](const Scene& t) { fs::create_directories(t.At("shared/r")); }, "shared/r/..",
       "shared: mode 1777"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene t;
    c.plant(t);
    const std::string why = nuv::os::FolderDistrust(t.At(c.folder));
    if (c.why.empty()) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_TRUE(why.size() >= c.why.size() &&
                  why.compare(why.size() - c.why.size(), c.why.size(), c.why) == 0)
          << why;
    }
  }
}

// The folder root is about to create may not exist yet: what exists must pass, the rest is made
// by root alone, checked level by level before anything is created below it.
TEST_F(FileTrustTest, MissingLevelsAreMadeOnlyBelowLevelsThatPassed) {
  const Scene t;
  // In the shared folder a missing name is fine to ask about, and root makes it its own.
  EXPECT_EQ(nuv::os::FolderToMakeDistrust(t.At("shared/new/deeper")), "");
  ASSERT_TRUE(nuv::os::MakeTrustedFolderChain(t.At("shared/new/deeper"), 0755));
  struct stat st {};
  ASSERT_EQ(lstat(t.At("shared/new/deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);

  // nobody takes the name first, as a link to root's folder: nothing is made through it.
  other_user::PlantLink(t.At("shared/taken"), t.Victim());
  other_user::Give(t.At("shared/taken"));
  EXPECT_NE(nuv::os::FolderToMakeDistrust(t.At("shared/taken/Download")), "");
  std::string why;
  errno = 0;
  EXPECT_FALSE(nuv::os::MakeTrustedFolderChain(t.At("shared/taken/Download"), 0755, &why));
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(why.find("shared/taken: a link"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(t.Victim() + "/Download"));

  // ... or as a folder of its own: nothing is made in it.
  fs::create_directory(t.At("shared/own"));
  other_user::Give(t.At("shared/own"));
  EXPECT_FALSE(nuv::os::MakeTrustedFolderChain(t.At("shared/own/Download"), 0755));
  EXPECT_FALSE(fs::exists(t.At("shared/own/Download")));

  // A file on the way fails with its reason; the whole folder existing untrusted fails too.
  WriteWholeFile(t.At("file"), "x");
  EXPECT_FALSE(nuv::os::MakeTrustedFolderChain(t.At("file/x"), 0755, &why));
  EXPECT_NE(why.find("file: not a folder"), std::string::npos) << why;
  EXPECT_FALSE(nuv::os::MakeTrustedFolderChain(t.Shared(), 0755));
}

TEST_F(FileTrustTest, AProgramIsStartedOnlyWhenNobodyElseCouldHaveChangedIt) {
  struct Case {
    const char* name;
    std::string (*plant)(const Scene&);  // the program's path
    bool trusted;
  };
  const Case cases[] = {
      {"root's program in root's folder",
       [](const Scene& t) {
         WriteWholeFile(t.At("prog"), "#!/bin/sh\n");
         chmod(t.At("prog").c_str(), 0755);
         return t.At("prog");
       },
       true},
      {"a link to root's program",
       [](const Scene& t) {
         WriteWholeFile(t.At("prog"), "#!/bin/sh\n");
         fs::create_symlink(t.At("prog"), t.At("link"));
         return t.At("link");
       },
       false},
      {"nobody's program",
       [](const Scene& t) {
         WriteWholeFile(t.At("prog"), "#!/bin/sh\n");
         other_user::Give(t.At("prog"));
         return t.At("prog");
       },
       false},
      {"root's program anyone may write",
       [](const Scene& t) {
         WriteWholeFile(t.At("prog"), "#!/bin/sh\n");
         chmod(t.At("prog").c_str(), 0777);
         return t.At("prog");
       },
       false},
      {"root's program in nobody's folder",
       [](const Scene& t) {
         fs::create_directory(t.At("nobodys"));
         WriteWholeFile(t.At("nobodys/prog"), "#!/bin/sh\n");
         other_user::Give(t.At("nobodys"));
         return t.At("nobodys/prog");
       },
       false},
      {"root's program right in the shared folder",
       [](const Scene& t) {
         WriteWholeFile(t.At("shared/prog"), "#!/bin/sh\n");
         return t.At("shared/prog");
       },
       false},
      {"a folder in place of the program", [](const Scene& t) { return t.Victim(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene t;
    const std::string program = c.plant(t);
    EXPECT_EQ(nuv::os::ProgramDistrust(program).empty(), c.trusted)
        << nuv::os::ProgramDistrust(program);
  }
}

}  // namespace
