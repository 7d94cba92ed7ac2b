/*
 * Checks how NuvMgr saves and restores its run configuration, the XML file at runConfigPath from
 * which a later start resumes a download. WriteRunConfig renders a fixed set of members as escaped
 * XML by way of a .tmp twin. ReadRunConfig reads them back and sets resumeDownload from Status. A
 * file that is missing, broken, not a regular file or under another root leaves every member at
 * its default. Fork mode keeps the file untouched, DeleteRunConfig clears the resume flag, and
 * writers racing under runConfigLock must still leave one whole file.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "session/config_number.h"
#include "session/nuv_mgr.h"
#include "session/session_env.h"
#include "xml/utf.h"

namespace {

// Each test gets a fresh folder from SessionEnvTest::Root(). The manager is pointed at that folder
// before anything is written, because with no path nothing is read or written.
class RunConfigTest : public SessionEnvTest {
 protected:
  void SetUp() override {
    SessionEnvTest::SetUp();
    mgr_.configFolder = Utf8ToWide(Root());
    mgr_.runConfigPath = Utf8ToWide(Path());
  }
  // The name every test writes and reads. Root() already ends in a separator, so the two join
  // directly.
  std::string Path() const { return Root() + "NUV_DOWNTASK_10707.xml"; }

  NuvMgr mgr_;
};

TEST_F(RunConfigTest, WriteThenReadGivesTheSameMembersAndTheExactText) {
  mgr_.Status = u"1";
  // An empty value is written as a self-closing element, as the expected text shows.
  mgr_.JoinExp = u"";
  mgr_.SelectLang = u"DEU";
  // The ampersand and angle brackets must come out as &amp;, &lt; and &gt; and be restored on
  // reading.
  mgr_.InstallPath = u"/opt/Veltrin & Co/<Capturo>";
  mgr_.AgreeExtInstall = u"1";
  mgr_.TmpPackagePath = u"/var/lib/Veltrin/capturo-setup.run.~P2S";
  mgr_.WriteRunConfig();

  // The text is compared byte for byte: the declaration ends with LF, and every later line with CR
  // LF.
  EXPECT_EQ(ReadWholeFile(Path()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<config>\r\n"
            "<Status>1</Status>\r\n"
            "<JoinExp/>\r\n"
            "<SelectLang>DEU</SelectLang>\r\n"
            "<InstallPath>/opt/Veltrin &amp; Co/&lt;Capturo&gt;</InstallPath>\r\n"
            "<AgreeExtInstall>1</AgreeExtInstall>\r\n"
            "<TmpPackagePath>/var/lib/Veltrin/capturo-setup.run.~P2S</TmpPackagePath>\r\n"
            "</config>\r\n");
  EXPECT_TRUE(Logged("[INFO] WriteRunConfig"));
  // No temporary twin is left once the write completes.
  EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));

  NuvMgr read;
  read.runConfigPath = mgr_.runConfigPath;
  // Preset to another value, so the check below proves that the file's value replaced it.
  read.AgreeExtInstall = u"changed";
  read.ReadRunConfig();
  EXPECT_TRUE(Logged("[INFO] ReadRunConfig"));
  EXPECT_EQ(read.Status, u"1");
  EXPECT_EQ(read.JoinExp, u"");
  EXPECT_EQ(read.SelectLang, u"DEU");
  EXPECT_EQ(read.InstallPath, mgr_.InstallPath);
  EXPECT_EQ(read.AgreeExtInstall, u"1");
  EXPECT_EQ(read.TmpPackagePath, mgr_.TmpPackagePath);
  // Status "1" is what turns resumeDownload on.
  EXPECT_TRUE(read.resumeDownload);
}

TEST_F(RunConfigTest, StatusDecidesTheResumeFlagAndMissingChildrenKeepDefaults) {
  struct Case {
    const char* status;
    bool resume;
  };
  // The flag follows the number in Status: "01" resumes like "1", while "0", "2", "yes" and "" do
  // not. Status itself keeps the raw text.
  for (const Case& c : {Case{"1", true}, Case{"01", true}, Case{"0", false}, Case{"2", false},
                        Case{"yes", false}, Case{"", false}}) {
    WriteWholeFile(Path(), std::string("<config><Status>") + c.status + "</Status></config>");
    NuvMgr read;
    read.runConfigPath = mgr_.runConfigPath;
    read.ReadRunConfig();
    EXPECT_EQ(read.resumeDownload, c.resume) << c.status;
    EXPECT_EQ(read.Status, Utf8ToWide(c.status));
    // Children absent from the file keep their defaults: AgreeExtInstall "1" and an empty
    // SelectLang.
    EXPECT_EQ(read.AgreeExtInstall, u"1");
    EXPECT_EQ(read.SelectLang, u"");
  }
}

TEST_F(RunConfigTest, MissingOrBrokenFilesKeepTheDefaults) {
  const std::string full =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\r\n<Status>1</Status>\r\n"
      "<SelectLang>DEU</SelectLang>\r\n</config>\r\n";
  // Each of these texts fails as a whole, so no child is taken, not even the Status inside the
  // half file or under the foreign root.
  const std::string broken[] = {
      "",                                   // empty
      "\x01\xff garbage \xfe",              // not XML
      full.substr(0, full.size() / 2),      // cut off in the middle
      "<other><Status>1</Status></other>",  // another root
  };
  {
    NuvMgr read;
    read.runConfigPath = mgr_.runConfigPath;  // no file at all
    read.ReadRunConfig();
    // With no file the defaults hold: Status "0", AgreeExtInstall "1" and no resume.
    EXPECT_EQ(read.Status, u"0");
    EXPECT_EQ(read.AgreeExtInstall, u"1");
    EXPECT_FALSE(read.resumeDownload);
  }
  for (const std::string& text : broken) {
    WriteWholeFile(Path(), text);
    NuvMgr read;
    read.runConfigPath = mgr_.runConfigPath;
    read.ReadRunConfig();
    EXPECT_EQ(read.Status, u"0") << text;
    EXPECT_EQ(read.SelectLang, u"") << text;
    EXPECT_EQ(read.AgreeExtInstall, u"1") << text;
    EXPECT_FALSE(read.resumeDownload) << text;
  }
}

// Something else under the file's name: a folder (which once aborted the program), a FIFO (which
// would hold it at the open), a link (root would read wherever it points). None is read.
TEST_F(RunConfigTest, ANameThatIsNotARegularFileKeepsTheDefaults) {
  // A readable file with Status 1 elsewhere, so following the link would show up as a changed
  // Status and SelectLang.
  const std::string valid = Root() + "elsewhere.xml";
  WriteWholeFile(valid, "<config><Status>1</Status><SelectLang>DEU</SelectLang></config>");
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& valid);
  } cases[] = {
      {"folder", [](const std::string& path,
                    const std::string&) { std::filesystem::create_directory(path); }},
      {"FIFO", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); }},
      {"link", [](const std::string& path,
                  const std::string& target) { std::filesystem::create_symlink(target, path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears whatever the previous case left under the name, folders included.
    std::filesystem::remove_all(Path());
    c.make(Path(), valid);
    NuvMgr read;
    read.runConfigPath = mgr_.runConfigPath;
    read.ReadRunConfig();
    EXPECT_EQ(read.Status, u"0");
    EXPECT_EQ(read.SelectLang, u"");
    EXPECT_EQ(read.AgreeExtInstall, u"1");
    EXPECT_FALSE(read.resumeDownload);
  }
  // One warning per case, three in all.
  EXPECT_EQ(CountLogged("[WARN] ReadRunConfig, file=[" + Path() + "] is not a readable file."), 3);
}

// The file and its temporary twin are written as new files of ours, never through a link.
TEST_F(RunConfigTest, WritingNeverGoesThroughALink) {
  const std::string victim = Root() + "victim";
  // Each of the two names in turn becomes a link to the victim.
  for (const std::string& name : {Path(), Path() + ".tmp"}) {
    SCOPED_TRACE(name);
    WriteWholeFile(victim, "root's");
    std::filesystem::remove(Path());
    std::filesystem::create_symlink(victim, name);
    mgr_.Status = u"1";
    mgr_.WriteRunConfig();
    // The link target keeps its text, so the write went to a new file instead.
    EXPECT_EQ(ReadWholeFile(victim), "root's");
    // Drops the .tmp name, whether link or leftover, so the next round starts clean.
    std::filesystem::remove(Path() + ".tmp");
  }
}

// In fork mode neither the write nor the delete touches the file and WriteRunConfig logs nothing,
// yet DeleteRunConfig still clears resumeDownload.
TEST_F(RunConfigTest, ForkModeNeverWritesOrDeletes) {
  WriteWholeFile(Path(), "previous");
  mgr_.forkMode = true;
  mgr_.Status = u"1";
  mgr_.resumeDownload = true;
  mgr_.WriteRunConfig();
  EXPECT_EQ(ReadWholeFile(Path()), "previous");
  mgr_.DeleteRunConfig();
  EXPECT_EQ(ReadWholeFile(Path()), "previous");
  EXPECT_FALSE(mgr_.resumeDownload);
  EXPECT_FALSE(Logged("WriteRunConfig"));
}

TEST_F(RunConfigTest, DeleteClearsTheFlagAndRemovesTheFile) {
  mgr_.WriteRunConfig();
  ASSERT_TRUE(std::filesystem::exists(Path()));
  mgr_.resumeDownload = true;
  mgr_.DeleteRunConfig();
  EXPECT_FALSE(mgr_.resumeDownload);
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

// The engine's callback thread and the window's download thread both write the file.
TEST_F(RunConfigTest, ConcurrentWritersLeaveAWholeFile) {
  // Each thread changes a member under runConfigLock, then releases the guard before calling
  // WriteRunConfig.
  auto writer = [this](const char16_t* path) {
    for (int i = 0; i < 20; ++i) {
      {
        std::lock_guard<std::mutex> hold(mgr_.runConfigLock);
        mgr_.TmpPackagePath = path;
      }
      mgr_.WriteRunConfig();
    }
  };
  std::thread a(writer, u"/a.~P2S");
  std::thread b(writer, u"/b.~P2S");
  a.join();
  b.join();

  NuvMgr read;
  read.runConfigPath = mgr_.runConfigPath;
  read.ReadRunConfig();
  EXPECT_TRUE(read.TmpPackagePath == u"/a.~P2S" || read.TmpPackagePath == u"/b.~P2S");
  // "</config>\r\n" is 11 characters, so its first occurrence sitting at size minus 11 means the
  // file ends with a single closing tag and no interleaved second copy.
  EXPECT_EQ(ReadWholeFile(Path()).find("</config>\r\n"), ReadWholeFile(Path()).size() - 11);
}

// The disk holding the run configuration fills up: the write fails, and the previous file (what a
// later start resumes from) stays whole, with no half-written temporary beside it.
TEST_F(RunConfigTest, AFullDiskKeepsThePreviousFile) {
  // A 64 KiB tmpfs gives a disk that can really fill. Without root or tmpfs the test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string folder = Root() + "small/";
  std::filesystem::create_directories(folder);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs";
  mgr_.runConfigPath = Utf8ToWide(folder + "NUV_DOWNTASK_10707.xml");
  mgr_.Status = u"1";
  mgr_.TmpPackagePath = u"/first.~P2S";
  mgr_.WriteRunConfig();
  const std::string before = ReadWholeFile(folder + "NUV_DOWNTASK_10707.xml");

  {
    std::ofstream filler(folder + "filler", std::ios::binary);
    const std::string chunk(4096, 'f');
    // Sixty-four 4096-byte chunks make 256 KiB, four times the mount's size, so the loop stops
    // once a write fails on the full disk.
    for (int i = 0; i < 64 && filler; ++i) filler << chunk << std::flush;
  }
  // An 8000-character path makes the new file larger than a filler chunk, so this write runs out
  // of space.
  mgr_.TmpPackagePath = u"/second/" + std::u16string(8000, u'x') + u".~P2S";
  mgr_.WriteRunConfig();
  const std::string after = ReadWholeFile(folder + "NUV_DOWNTASK_10707.xml");
  const bool leftover = std::filesystem::exists(folder + "NUV_DOWNTASK_10707.xml.tmp");
  // The mount is detached before the checks, so a failing assertion does not leave it in place.
  umount2(folder.c_str(), MNT_DETACH);

  ASSERT_NE(before.find("/first.~P2S"), std::string::npos);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(leftover);
}

// With runConfigPath empty both calls return without a log line.
TEST_F(RunConfigTest, WithoutAPathNothingIsReadOrWritten) {
  NuvMgr none;
  none.ReadRunConfig();
  none.WriteRunConfig();
  EXPECT_FALSE(Logged("RunConfig"));
}

// DecimalValue skips leading spaces, takes one sign, and reads digits up to the first other
// character. It gives 0 when there are no digits and stops at INT64_MAX on overflow.
TEST(ConfigNumber, DecimalValueReadsLikeTheCLibrary) {
  struct Case {
    const char16_t* text;
    int64_t value;
  };
  const Case cases[] = {
      {u"01", 1},  {u"  42abc", 42}, {u"-7", -7}, {u"+3", 3},
      {u"abc", 0}, {u"", 0},         {u"1 2", 1}, {u"99999999999999999999", INT64_MAX}};
  for (const Case& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << WideToUtf8(c.text);
}

}  // namespace
