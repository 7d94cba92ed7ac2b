// The unattended run's pieces that decide without a window: which command lines it takes, which
// language a value names, how each question is answered, and what it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lang/language_table.h"
#include "shell/unattended_answers.h"
#include "shell/unattended_options.h"
#include "shell/unattended_progress.h"
#include "ui/text_format.h"

namespace {

using Args = std::vector<std::string>;

// Each row gives the exit code ParseUnattendedOptions must report and a part of its message; a row
// that is taken gives "", which find matches at position 0, so its message is not checked.
TEST(UnattendedOptions, CommandLinesAreTakenOrRefusedWithTheirCode) {
  struct Case {
    Args args;
    UnattendedExit code;
    const char* says;  // a part of the message ("" when taken)
  };
  // Short names keep every row on one line; every taken row expects kInstalled.
  const UnattendedExit ok = UnattendedExit::kInstalled;
  const UnattendedExit bad = UnattendedExit::kBadCommandLine;
  const UnattendedExit noAgreement = UnattendedExit::kAgreementMissing;
  // Repeating a key with the same value is taken, as AgreeLicense=1 twice shows, while repeating
  // it with another value is "given twice".
  const Case cases[] = {
      {{}, ok, ""},
      {{"Unattended=0"}, ok, ""},
      {{"Unattended=1", "AgreeLicense=1"}, ok, ""},
      {{"Unattended=1", "AgreeLicense=1", "InstallPath=/opt/Capturo", "Language=eng"}, ok, ""},
      {{"Unattended=1", "AgreeLicense=1", "AgreeLicense=1"}, ok, ""},
      // The agreement is only ever given by AgreeLicense=1.
      {{"Unattended=1"}, noAgreement, "AgreeLicense=1"},
      {{"Unattended=1", "AgreeLicense=0", "InstallPath=/opt/x"}, noAgreement, "AgreeLicense=1"},
      // Empty, unknown and contradictory values.
      {{"Unattended=1", "AgreeLicense="}, bad, "AgreeLicense=\"\""},
      {{"Unattended=1", "AgreeLicense=yes"}, bad, "not 1 or 0"},
      {{"Unattended=true", "AgreeLicense=1"}, bad, "Unattended=\"true\""},
      {{"Unattended=1", "AgreeLicense=1", "AgreeLicense=0"}, bad, "given twice"},
      {{"Unattended=1", "Unattended=0", "AgreeLicense=1"}, bad, "given twice"},
      {{"Unattended=1", "AgreeLicense=1", "InstallPath="}, bad, "InstallPath= is empty"},
      {{"Unattended=1", "AgreeLicense=1", "InstallPath=opt/Capturo"}, bad, "not an absolute"},
      {{"Unattended=1", "AgreeLicense=1", "InstallPath=/opt/../etc"}, bad, "\"..\""},
      {{"Unattended=1", "AgreeLicense=1", "Language="}, bad, "Language= is empty"},
      {{"Unattended=1", "AgreeLicense=1", "InstalPath=/opt/x"}, bad, "unknown key \"InstalPath\""},
      {{"Unattended=1", "AgreeLicense=1", "OnlyForkInstallDependent=1"},
       bad,
       "can't be unattended"},
      // Keys of the unattended run without it are refused, not ignored.
      {{"AgreeLicense=1"}, bad, "add Unattended=1"},
      {{"Unattended=0", "InstallPath=/opt/x"}, bad, "add Unattended=1"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The trace joins the arguments with a trailing space, e.g. "Unattended=1 AgreeLicense= ", so
    // a failing row names itself.
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const UnattendedParse parse = ParseUnattendedOptions(c.args);
    EXPECT_EQ(parse.error, c.code);
    EXPECT_NE(parse.message.find(c.says), std::string::npos) << parse.message;
  }
  // The options keep the values as given: Language stays "Deutsch", not yet matched against the
  // offered languages.
  const UnattendedParse full = ParseUnattendedOptions(
      {"Unattended=1", "AgreeLicense=1", "InstallPath=/opt/Capturo", "Language=Deutsch"});
  EXPECT_TRUE(full.options.enabled);
  EXPECT_TRUE(full.options.agreed);
  EXPECT_EQ(full.options.installPath, u"/opt/Capturo");
  EXPECT_EQ(full.options.language, u"Deutsch");
  // A line with no key of the unattended run is not refused: it leaves the run disabled.
  EXPECT_FALSE(ParseUnattendedOptions({"HostLang=de"}).options.enabled);
}

// An empty offer list still accepts a known code or name, e.g. "DEU" gives "Deutsch"; a non-empty
// list must hold the name whole, so "Eng" against "Englis" is refused, as is "JPN" against
// "English,Deutsch".
TEST(UnattendedOptions, ALanguageIsNamedByCodeOrNameAndMustBeOffered) {
  struct Case {
    const char16_t* given;
    const char16_t* offered;
    const char16_t* name;  // "" when refused
  };
  const Case cases[] = {
      {u"DEU", u"", u"Deutsch"},
      {u"deu", u"English,Deutsch", u"Deutsch"},
      {u"Deutsch", u"English,Deutsch", u"Deutsch"},
      {u"中文简体", u"", u"中文简体"},
      {u"deutsch", u"", u""},  // names are exact; codes take any letter case
      {u"Klingon", u"", u""},
      {u"JPN", u"English,Deutsch", u""},
      {u"ENG", u"English,Deutsch", u"English"},
      {u"Eng", u"Englis", u""},
  };
  for (const Case& c : cases) {
    const LanguageChoice choice = ChooseUnattendedLanguage(c.given, c.offered);
    EXPECT_EQ(choice.name, c.name);
    // A choice holds either a name or a message, never both and never neither.
    EXPECT_EQ(choice.message.empty(), !choice.name.empty()) << choice.message;
  }
  // A refusal lists the offered languages, so the message for "JPN" contains "offers English".
  EXPECT_NE(ChooseUnattendedLanguage(u"JPN", u"English,Deutsch").message.find("offers English"),
            std::string::npos);
}

TEST(UnattendedAnswers, EveryQuestionGetsItsDefaultAndTheVerdictItImplies) {
  LanguageTable strings;
  // Every content below is built from this table, so the test stops here if it can't load.
  ASSERT_TRUE(strings.loadLangXML(u"Veltrin"));
  auto text = [&strings](const char16_t* key) { return strings.Text(key); };
  struct Case {
    const char* what;
    std::u16string className;
    std::u16string content;
    const char16_t* button;
    BoxVerdict verdict;
  };
  // Contents are built the way the program builds them: the folder check's no-space text joins two
  // strings with a space, and the running-product text is formatted with "Capturo" as its one
  // argument.
  const Case cases[] = {
      {"installed: reinstall", u"nuv_messagebox", text(u"tipmsg_installed"), u"btn_ok",
       BoxVerdict::kNone},
      {"system folder", u"nuv_messagebox", text(u"tipmsg_adminpath"), u"btn_ok",
       BoxVerdict::kFolderRefused},
      // OK would open the folder picker, which nobody answers: closed.
      {"unusable folder", u"nuv_messagebox", text(u"unavailable_dir_tip"), u"btn_close",
       BoxVerdict::kFolderRefused},
      {"folder not made", u"nuv_messagebox", text(u"errmsg_pathnoexist"), u"btn_ok",
       BoxVerdict::kFolderRefused},
      {"folder check: no space", u"nuv_messagebox",
       text(u"not_enough_disk_space") + u" " + text(u"change_dir_or_clean_disk"), u"btn_close",
       BoxVerdict::kNoSpace},
      {"download: no space", u"nuv_messagebox", text(u"not_enough_disk_space"), u"btn_close",
       BoxVerdict::kNoSpace},
      {"product running", u"nuv_messagebox",
       FormatLanguageText(text(u"product_is_running_tip"), {std::u16string(u"Capturo")}, 255),
       u"btn_ok", BoxVerdict::kProductRunning},
      {"anything else", u"nuv_messagebox", u"something new", u"btn_close", BoxVerdict::kNone},
      {"the retention offer", u"nuv_redeembox", u"", u"btn_close", BoxVerdict::kNone},
      {"the privacy question", u"nuv_privacybox", u"", u"btn_close", BoxVerdict::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BoxAnswer answer = AnswerBox(c.className, c.content, strings);
    EXPECT_EQ(answer.button, c.button);
    EXPECT_EQ(answer.verdict, c.verdict);
    // A box with no verdict carries no reason, and every box with a verdict carries one.
    EXPECT_EQ(answer.why.empty(), c.verdict == BoxVerdict::kNone);
  }
}

// A sample is page, percent, bytes done, bytes in all and bytes per second. With 27 MiB left at 1
// MiB/s the time left is 27 s, "0:27"; 8 GiB at 100 KiB/s is 83886 s, "23:18:06". Zero speed gives
// "--:--", a finished count gives "downloaded", and a zero total leaves the byte part out.
TEST(UnattendedProgress, TheLineSaysPagePercentBytesSpeedAndTimeLeft) {
  EXPECT_EQ(FormatProgressLine({"before", 0, 0, 0, 0}), "before    0%");
  EXPECT_EQ(FormatProgressLine({"download", 42, 3 << 20, 30 << 20, 1 << 20}),
            "download   42%  3.0 MiB / 30.0 MiB  1.0 MiB/s  0:27 left");
  EXPECT_EQ(FormatProgressLine({"download", 5, 512, 30 << 20, 0}),
            "download    5%  512 B / 30.0 MiB  0 B/s  --:-- left");
  EXPECT_EQ(FormatProgressLine({"download", 96, 30 << 20, 30 << 20, 512 << 10}),
            "download   96%  30.0 MiB / 30.0 MiB  downloaded");
  EXPECT_EQ(FormatProgressLine({"download", 1, 0, int64_t{8} << 30, 100 << 10}),
            "download    1%  0 B / 8.0 GiB  100.0 KiB/s  23:18:06 left");
}

// Add takes the running byte count and its time; eleven samples from 0 to 10000 one second apart
// give 1000 B/s.
TEST(UnattendedProgress, SpeedIsMeasuredOverRecentSamplesAndARestartForgetsTheOldOnes) {
  using Clock = SpeedMeter::Clock;
  // The clock's zero time point lets the test fix every sample's time itself.
  const Clock::time_point t0{};
  SpeedMeter meter;
  EXPECT_EQ(meter.BytesPerSecond(), 0);
  for (int s = 0; s <= 10; ++s) meter.Add(int64_t{s} * 1000, t0 + std::chrono::seconds(s));
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 1000);  // the last five seconds or so
  // A count below the last one drops the earlier samples, so no speed is known and 0 is reported.
  meter.Add(0, t0 + std::chrono::seconds(11));     // a retry starts the package again
  EXPECT_EQ(meter.BytesPerSecond(), 0);
}

// What a printer wrote, through a memory stream.
std::string Printed(bool terminal, const std::vector<ProgressSample>& samples) {
  char* buffer = nullptr;
  size_t size = 0;
  // open_memstream grows a buffer of its own that the caller frees with free.
  std::FILE* out = open_memstream(&buffer, &size);
  {
    // The inner block ends the printer before the stream is closed.
    ProgressPrinter printer(out, terminal);
    for (const ProgressSample& s : samples) printer.Show(s);
    printer.End();
  }
  // Only after fclose do buffer and size hold everything written.
  std::fclose(out);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

TEST(UnattendedProgress, ATerminalRedrawsOneLineAndAPipeGetsPagesAndTenPercentSteps) {
  const std::vector<ProgressSample> run = {
      {"before", 0, 0, 0, 0},    {"download", 1, 0, 0, 0},   {"download", 1, 0, 0, 0},
      {"download", 9, 0, 0, 0},  {"download", 13, 0, 0, 0},  {"download", 19, 0, 0, 0},
      {"download", 45, 0, 0, 0}, {"download", 100, 0, 0, 0}, {"after", 100, 0, 0, 0},
  };
  // A pipe gets a line when the page changes or the percent reaches a new tens step: 1 is printed,
  // the repeated 1 and 9 are not, 13 is, 19 is not, then 45 and 100, and "after" for its new page.
  EXPECT_EQ(Printed(false, run),
            "before    0%\ndownload    1%\ndownload   13%\ndownload   45%\ndownload  100%\n"
            "after  100%\n");
  const std::string drawn = Printed(true, run);
  // Every change redraws the same line; the end moves to the next.
  EXPECT_EQ(drawn.find('\n'), drawn.size() - 1);
  // Each redraw starts with a carriage return and ends with ESC [K, which clears what is left of a
  // longer earlier line.
  EXPECT_NE(drawn.find("\rdownload   19%\x1b[K"), std::string::npos);
  // The repeated 1% sample is not drawn a second time.
  EXPECT_EQ(drawn.find("\rdownload    1%\x1b[K\rdownload    1%"), std::string::npos);
}

}  // namespace
