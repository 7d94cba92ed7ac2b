// Installer execution: the command line of each package type, the host information file of the
// fork instance, and real sample-setup packages run with their outcomes recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "analytics/analytics_servers.h"
#include "analytics/common_properties.h"
#include "analytics/report_data_store.h"
#include "analytics/usage_tracker.h"
#include "engine/file_digest.h"
#include "platform/os/folders.h"
#include "platform/os/registry_store.h"
#include "platform/process_launch.h"
#include "platform/registry.h"
#include "service/json_reply.h"
#include "session/nuv_mgr.h"
#include "session/server_config.h"
#include "session/session_env.h"
#include "support/other_user.h"
#include "support/patience.h"
#include "testbed/analytics_side.h"
#include "testbed/service_api_side.h"
#include "testbed/testbed.h"
#include "tools/sample-setup/package_format.h"
#include "xml/utf.h"

namespace {

using sample_setup::Settings;

// Shorthand for the UTF-8 to UTF-16 conversion used throughout the expectations.
std::u16string W(const std::string& s) {
  return Utf8ToWide(s);
}

// The string's UTF-16 units as raw bytes in host order, two per unit and with no byte-order mark,
// for a byte-by-byte comparison with a file.
std::string Utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Keeps each OnInstall as (task id, code) in call order; tests clear it between loop cases.
class RecordingHandler : public NuvNotifyHandler {
 public:
  void OnFinished(NuvTask&, int32_t) override {}
  void OnDownloadProgress(int64_t, int64_t, int32_t, int32_t) override {}
  void OnInstall(NuvTask& task, int32_t code) override { installs.emplace_back(task.id, code); }
  std::vector<std::pair<int32_t, int32_t>> installs;
};

// The text as a regular expression that matches only itself.
std::string Literal(const std::string& text) {
  // Puts a backslash before every regex metacharacter ($& is the matched character), so "a.b(1)"
  // becomes "a\.b\(1\)" and a temporary path can sit inside a larger pattern.
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)");
}

// Exact match against remarks1 only.
bool HasRemark(const std::string& fragment) {
  for (const std::string& r : GetReportDataStore().Snapshot().remarks1)
    if (r == fragment) return true;
  return false;
}

// Brand and name form the install folder (apps/Veltrin/Capturo/); the dl folder receives built
// packages.
class InstallTaskTest : public SessionEnvTest {
 protected:
  void SetUp() override {
    SessionEnvTest::SetUp();
    std::filesystem::create_directories(Root() + "dl");
    mgr_.ProductBrand = u"Veltrin";
    mgr_.ProductName = u"Capturo";
    mgr_.ProductID = u"12345";
    mgr_.InstallPath = W(Root() + "apps/");
    mgr_.notifyHandler.Set(&handler_);
  }

  // productName and productExe are both set to name, so productPath ends in it. The url points at
  // loopback port 9 and only matters to the checks that look at its scheme.
  NuvTask& AddTask(int32_t id, int32_t type, const std::u16string& name = u"Capturo") {
    auto task = std::make_unique<NuvTask>();
    task->id = id;
    task->type = type;
    task->productName = name;
    task->productExe = name;
    task->folder = W(Root() + "dl/");
    task->url = u"http://127.0.0.1:9/pkg/" + W(std::to_string(id)) + u".exe";
    mgr_.tasks.push_back(std::move(task));
    return *mgr_.tasks.back();
  }

  // A downloaded package of the sample setup with these settings at the task's save path.
  std::string GivePackage(NuvTask& task, const Settings& settings) {
    // A failed build is reported by EXPECT, but an empty file is still written so the test
    // continues to its own checks.
    std::optional<std::string> bytes =
        sample_setup::BuildPackage(ReadWholeFile(SAMPLE_SETUP_PATH), settings);
    EXPECT_TRUE(bytes);
    const std::string path = Root() + "dl/" + std::to_string(task.id) + ".exe";
    WriteWholeFile(path, bytes.value_or(""));
    task.SetSavePath(W(path));
    // The plan's digest of it: a package runs only when its digest is known to match.
    task.SetMd5List(W(ns_NUK::FileMd5(path) + ","));
    // Marks the download as done so that InstallTask treats the package as ready to run.
    task.downloadState = kStateSucceeded;
    return path;
  }
  // Settings read by the sample setup: the exit code it ends with, plus a progress step.
  static Settings ExitingWith(int code) {
    Settings s;
    s.Set("exit_code", std::to_string(code));
    s.Set("progress_step", "50");
    return s;
  }

  // The private temporary folder inside the sandbox's temporary folder.
  std::string Tmp() const { return nuv::os::TempFolder(); }
  std::string Apps() const { return Root() + "apps/"; }

  // Built with nullptr, as in the controller tests; these tests call install steps directly.
  NuvMgr mgr_{nullptr};
  RecordingHandler handler_;
};

// ---------------------------------------------------------------- command lines

TEST_F(InstallTaskTest, MainProductCommandLineNamesLogFolderWindowAndId) {
  // Expected line: the log goes to Tmp() + "NUV-<id>.log", the folder is InstallPath + brand +
  // name, the window handle is in hex (0x1A2B gives 1A2B), and the id follows as /PID.
  NuvTask& main = AddTask(12345, kTaskProduct);
  main.startupProduct = true;
  mgr_.mainWnd = 0x1A2B;
  mgr_.BuildInstallPara(u"en");

  const std::string folder = Apps() + "Veltrin/Capturo/";
  EXPECT_EQ(WideToUtf8(main.installCommandLine),
            "/VERYSILENT /NOPAGE /LANG=en /LOG=\"" + Tmp() + "NUV-12345.log\" /installpath: \"" +
                folder + "\" /DIR=\"" + folder + "\" /NUVWIN=1A2B /PID=12345");
  // productPath is the folder followed by productExe.
  EXPECT_EQ(WideToUtf8(main.installFolder), folder);
  EXPECT_EQ(WideToUtf8(main.productPath), folder + "Capturo");
  // The log path is also kept in the report data store; the error-report test below shows that log
  // being uploaded.
  EXPECT_EQ(WideToUtf8(GetReportDataStore().InstallerLogPath()), Tmp() + "NUV-12345.log");
  EXPECT_TRUE(Logged("[INFO] BuildInstallPara, product startup=[1]."));
}

// A startup dependent lends its folder to the main product; a plain dependent gets no folder; the
// .NET task gets only the two silent switches, with a trailing space, and its stale folder is
// cleared. Clipboard text goes only at the end of the main product's line.
TEST_F(InstallTaskTest, EveryTypeGetsItsOwnSwitches) {
  NuvTask& main = AddTask(12345, kTaskProduct);
  main.sceneCode = u"sc7";
  main.installArg = u"tok-main";
  NuvTask& helper = AddTask(222, kTaskDependent, u"Helper");
  helper.startupProduct = true;
  NuvTask& plain = AddTask(333, kTaskDependent, u"Plain");
  plain.installArg = u"tok-dep";
  NuvTask& dotnet = AddTask(kDotnetTaskId, kTaskDotnet, u".NET Framework");
  dotnet.installFolder = u"stale";
  mgr_.clipboardText = u"clip=1";
  mgr_.mainWnd = 0xBEEF;
  mgr_.BuildInstallPara(u"zh");

  // The main product follows the startup dependent into its folder.
  const std::string helperFolder = Apps() + "Veltrin/Helper/";
  EXPECT_EQ(WideToUtf8(main.installCommandLine),
            "/VERYSILENT /NOPAGE /LANG=zh /LOG=\"" + Tmp() + "NUV-12345.log\" /installpath: \"" +
                helperFolder + "\" /DIR=\"" + helperFolder +
                "\" /NUVWIN=BEEF /PID=12345 /SCENE_CODE=sc7 /TOKEN_PRODUCTINSTALL_ARG=tok-main "
                "clip=1");
  EXPECT_EQ(WideToUtf8(main.productPath), helperFolder + "Capturo");
  // For a dependent, the folder switches come after /PID, not before /NUVWIN.
  EXPECT_EQ(WideToUtf8(helper.installCommandLine),
            "/VERYSILENT /NOPAGE /LANG=zh /LOG=\"" + Tmp() +
                "NUV-222.log\" /NUVWIN=BEEF /PID=222 /installpath: \"" + helperFolder +
                "\" /DIR=\"" + helperFolder + "\"");
  EXPECT_EQ(WideToUtf8(helper.productPath), helperFolder + "Helper");
  EXPECT_EQ(WideToUtf8(plain.installCommandLine),
            "/VERYSILENT /NOPAGE /LANG=zh /LOG=\"" + Tmp() +
                "NUV-333.log\" /NUVWIN=BEEF /PID=333 /TOKEN_PRODUCTINSTALL_ARG=tok-dep");
  EXPECT_TRUE(plain.installFolder.empty());
  EXPECT_EQ(dotnet.installCommandLine, u"/VERYSILENT /NOPAGE ");
  EXPECT_TRUE(dotnet.installFolder.empty());
  // The last install argument in plan order is the run's token.
  EXPECT_EQ(analytics::GetCommonProperties().Get("token"), "tok-dep");
  EXPECT_TRUE(Logged("[INFO] BuildInstallPara dependent startup=[1]."));
  EXPECT_TRUE(Logged("[INFO] BuildInstallPara dependent arg."));
  EXPECT_TRUE(Logged("[INFO] BuildInstallPara product arg."));
  EXPECT_TRUE(Logged("[INFO] BuildInstallPara, common."));
}

// With no startup task the main product keeps its own folder; the missing separator after "apps"
// is added, /NUVWIN is 0 because no window was set, and /NOTRUN is appended.
TEST_F(InstallTaskTest, MainProductWithoutAnyStartupFolderKeepsItsOwnFolder) {
  // Main task is the companion's id and not the startup product, and no dependent is.
  NuvTask& main = AddTask(kCompanionTaskId, kTaskProduct);
  mgr_.InstallPath = W(Root() + "apps");  // no trailing separator
  mgr_.BuildInstallPara(u"en");
  const std::string folder = Apps() + "Veltrin/Capturo/";
  EXPECT_EQ(WideToUtf8(main.installFolder), folder);
  EXPECT_EQ(WideToUtf8(main.installCommandLine),
            "/VERYSILENT /NOPAGE /LANG=en /LOG=\"" + Tmp() + "NUV-10819.log\" /installpath: \"" +
                folder + "\" /DIR=\"" + folder + "\" /NUVWIN=0 /PID=10819 /NOTRUN");
}

// Outside fork mode the companion only gets its token; in fork mode it also gets /NOTRUN and the
// quoted path of a host information file.
TEST_F(InstallTaskTest, CompanionInForkModeGetsNotRunThenHostInfoPath) {
  NuvTask& companion = AddTask(kCompanionTaskId, kTaskDependent, u"Veltrin Motif Hub");
  companion.installArg = u"tok";
  const std::u16string interactivePrefix =
      u"/VERYSILENT /NOPAGE /LANG=en /LOG=\"" + W(Tmp()) + u"NUV-10819.log\" /NUVWIN=0 /PID=10819";

  mgr_.BuildInstallPara(u"en");
  EXPECT_EQ(companion.installCommandLine, interactivePrefix + u" /TOKEN_PRODUCTINSTALL_ARG=tok");

  mgr_.forkMode = true;
  // The second build regenerates the line: the full regex_match fails if the token appeared twice.
  mgr_.BuildInstallPara(u"en");
  const std::string line = WideToUtf8(companion.installCommandLine);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      line, m,
      std::regex(Literal(WideToUtf8(interactivePrefix)) +
                 R"re( /TOKEN_PRODUCTINSTALL_ARG=tok /NOTRUN /HOSTINFOPATH="([^"]+)")re")))
      << line;
  // The captured path names a file that exists once the line is built.
  EXPECT_TRUE(std::filesystem::exists(m[1].str())) << m[1].str();
}

// ---------------------------------------------------------------- host information file

TEST_F(InstallTaskTest, HostInfoFileIsOneLineOfUtf16WithoutMark) {
  // The name must be nuv_fork_mhb_ followed by 14 digits and .txt in Tmp(). The content is one
  // JSON line with the key "prodcutver" as written, UTF-16, with no mark.
  mgr_.hostVersion = u"2.1.0.7";
  mgr_.SelectLang = u"zh";
  const std::string path = WideToUtf8(mgr_.WriteHostInfoFile());
  EXPECT_TRUE(std::regex_match(path, std::regex(Literal(Tmp()) + R"(nuv_fork_mhb_\d{14}\.txt)")))
      << path;
  const std::string text =
      "{\"product_id\":\"12345\",\"prodcutver\":\"2.1.0.7\",\"nuvversion\":\"" +
      WideToUtf8(DownloaderVersion(true)) + "\",\"selectlang\":\"zh\"}";
  EXPECT_EQ(ReadWholeFile(path), Utf16Bytes(W(text)));
  EXPECT_TRUE(Logged("[INFO] host info path=[" + path + "]"));
  EXPECT_TRUE(Logged("[INFO] host info=[" + text + "]"));
}

// A quote, a backslash and non-ASCII text must come back unchanged after the file's UTF-16 bytes
// are decoded in host order and parsed as JSON.
TEST_F(InstallTaskTest, HostInfoValuesFromTheCommandLineCannotBreakTheDocument) {
  mgr_.hostVersion = u"1\"2\\3";
  mgr_.SelectLang = u"中文";
  const std::string bytes = ReadWholeFile(WideToUtf8(mgr_.WriteHostInfoFile()));
  // Half the byte count gives the number of units.
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  JsonPtr doc = ParseJson(WideToUtf8(text));
  ASSERT_TRUE(doc);
  EXPECT_EQ(StringMemberOf(doc.get(), "prodcutver"), "1\"2\\3");
  EXPECT_EQ(StringMemberOf(doc.get(), "selectlang"), "中文");
}

// With TMPDIR pointing at a folder that does not exist, no file is written and the path is empty.
TEST_F(InstallTaskTest, HostInfoFileThatCannotBeWrittenGivesNoPath) {
  ScopedEnv tmp("TMPDIR", Root() + "no/such/folder");
  EXPECT_TRUE(mgr_.WriteHostInfoFile().empty());
}

// ---------------------------------------------------------------- installer runs

TEST_F(InstallTaskTest, SuccessfulInstallerMarksTheTaskAndLeavesTheProductRecord) {
  // A successful run: the package stays, the product record read back has the package's version
  // and folder, and the compatibility layer is stored for the package path in both registry views.
  NuvTask& main = AddTask(12345, kTaskProduct);
  main.startupProduct = true;
  main.compatLayer = u"WIN7RTM";
  mgr_.BuildInstallPara(u"en");
  Settings s;
  s.Set("version", "4.2.0.1");
  const std::string package = GivePackage(main, s);

  // The pair is (all done, task count); here one product task, and 2 for the two dependents
  // further down.
  EXPECT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(true, 1));
  EXPECT_EQ(main.installState.load(), kStateSucceeded);
  EXPECT_EQ(main.installCode.load(), 0);
  EXPECT_GT(main.installStart.load(), 0);
  EXPECT_GE(main.installEnd.load(), main.installStart.load());
  EXPECT_EQ(handler_.installs, (std::vector<std::pair<int32_t, int32_t>>{{12345, 0}}));
  EXPECT_TRUE(std::filesystem::exists(package));
  std::u16string version;
  EXPECT_TRUE(platform::GetInstalledVersion(u"Veltrin", 12345, version));
  EXPECT_EQ(version, u"4.2.0.1");
  EXPECT_EQ(platform::GetInstalledPath(u"Veltrin", 12345), main.installFolder);
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(main.productPath)));
  EXPECT_TRUE(Logged("[INFO] NuvMgr InstallTask pid: 12345"));
  EXPECT_TRUE(Logged("[INFO] NuvMgr InstallTask res: 0"));
  EXPECT_TRUE(Logged("[INFO] NuvMgr InstallTask: 1, 2, 1, 3, 3"));

  nuv::os::RegistryStore store;
  for (nuv::os::View view : {nuv::os::View::Bit64, nuv::os::View::Bit32}) {
    nuv::os::RegValue layer;
    ASSERT_TRUE(store.QueryValue(
        nuv::os::Hive::LocalMachine, view,
        u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\\", W(package),
        &layer));
    EXPECT_EQ(layer.text, u"WIN7RTM");
  }

  // Installed once: a second call runs nothing and still reports all done.
  EXPECT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(true, 1));
  EXPECT_EQ(handler_.installs.size(), 1u);
}

TEST_F(InstallTaskTest, FailedInstallerKeepsOnlyAVerifiedPackage) {
  // The plan's digest alone does not keep a failed package: it survives only when the engine
  // reported the digest as matched.
  for (bool matched : {false, true}) {
    SCOPED_TRACE(matched ? "digest matched" : "digest not matched");
    const int32_t id = matched ? 501 : 502;
    mgr_.tasks.clear();
    handler_.installs.clear();
    NuvTask& task = AddTask(id, kTaskProduct);
    const std::string package = GivePackage(task, ExitingWith(5));
    // Only the matched case reports the engine's match before the run.
    if (matched) mgr_.OnMd5Matched(id);

    EXPECT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(false, 1));
    EXPECT_EQ(task.installState.load(), kStateFailed);
    EXPECT_EQ(task.installCode.load(), 5);
    EXPECT_EQ(handler_.installs, (std::vector<std::pair<int32_t, int32_t>>{{id, 5}}));
    EXPECT_TRUE(HasRemark("{\"install_err_" + std::to_string(id) + "\":5}"));
    EXPECT_EQ(std::filesystem::exists(package), matched);
  }
}

// A package runs as root only when its bytes are vouched for (a digest that matched, or verified
// HTTPS when there is no digest) and its file is one nobody else can change.
TEST_F(InstallTaskTest, PackageRunsOnlyWhenItsBytesAndItsFileCanBeTrusted) {
  // Each value changes the built package or its digest in one way before the run.
  enum Prepare {
    kAsGiven,
    kEngineMatched,
    kNoDigest,
    kWrongDigest,
    kShortDigest,
    kLink,
    kOtherOwner,
    kSecondName
  };
  struct Case {
    const char* name;
    Prepare prepare;
    const char16_t* url;
    // A refusal gives code -1 and leaves a remark and a log line carrying this text.
    const char* refusal;  // null: it runs
  } cases[] = {
      {"digest of the plan matches", kAsGiven, u"http://h/p.run", nullptr},
      {"engine matched the digest", kEngineMatched, u"http://h/p.run", nullptr},
      {"no digest, verified https", kNoDigest, u"https://h/p.run", nullptr},
      {"no digest, plain http", kNoDigest, u"http://h/p.run", "no md5 and not https"},
      {"digest does not match", kWrongDigest, u"https://h/p.run", "md5 mismatch"},
      {"three-character digest", kShortDigest, u"http://h/p.run", "no md5 and not https"},
      {"link to a package of root's", kLink, u"https://h/p.run", "package file is not ours"},
      {"another user's package", kOtherOwner, u"https://h/p.run", "package file is not ours"},
      {"package with a second name", kSecondName, u"https://h/p.run", "package file is not ours"},
  };
  int32_t id = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgr_.tasks.clear();
    handler_.installs.clear();
    // ++id gives each case its own id (601 onward), so remarks and log lines from earlier cases
    // cannot satisfy later ones.
    NuvTask& task = AddTask(++id, kTaskProduct);
    task.url = c.url;
    const std::string package = GivePackage(task, ExitingWith(0));
    const std::string real = package + ".real";
    switch (c.prepare) {
      case kAsGiven:
        break;
      case kEngineMatched:
        // No plan digest; only the engine's match vouches for the bytes.
        task.SetMd5List(u"");
        mgr_.OnMd5Matched(id);
        break;
      case kNoDigest:
        // A list with one empty entry counts as no digest, so only the https url lets it run.
        task.SetMd5List(u",");
        break;
      case kWrongDigest:
        task.SetMd5List(u"0123456789ABCDEF0123456789ABCDEF,");
        break;
      case kShortDigest:
        // Three characters are treated like no digest, and the url is plain http.
        task.SetMd5List(u"abc");
        break;
      case kLink:
        // The package path becomes a symbolic link to the renamed file.
        std::filesystem::rename(package, real);
        std::filesystem::create_symlink(real, package);
        break;
      case kOtherOwner:
        ASSERT_TRUE(other_user::Give(package));
        break;
      case kSecondName:
        // A second hard link to the same file.
        std::filesystem::create_hard_link(package, real);
        break;
    }

    mgr_.InstallTask(kTaskProduct);
    // A refused package reports -1 to the window; one that runs reports its exit code, 0 here.
    const int32_t code = c.refusal ? -1 : 0;
    EXPECT_EQ(handler_.installs, (std::vector<std::pair<int32_t, int32_t>>{{id, code}}));
    EXPECT_EQ(task.installState.load(), c.refusal ? kStateFailed : kStateSucceeded);
    if (c.refusal) {
      EXPECT_TRUE(
          HasRemark("{\"install_refused_" + std::to_string(id) + "\":\"" + c.refusal + "\"}"));
      EXPECT_TRUE(Logged("[ERROR] NuvMgr InstallTask refused pid: " + std::to_string(id) + ", " +
                         c.refusal));
    }
  }
}

// A missing file is refused before any launch; a file that exists but is not a program passes the
// checks and then fails to start. Both give -1.
TEST_F(InstallTaskTest, PackageThatCannotStartFailsWithMinusOne) {
  struct Case {
    const char* name;
    bool write;
  };
  for (const Case& c : {Case{"missing", false}, Case{"not a program", true}}) {
    SCOPED_TRACE(c.name);
    mgr_.tasks.clear();
    handler_.installs.clear();
    NuvTask& task = AddTask(12345, kTaskProduct);
    const std::string path = Root() + "dl/" + c.name + ".exe";
    if (c.write) WriteWholeFile(path, "not an installer\n");
    task.SetSavePath(W(path));
    task.SetMd5List(W(ns_NUK::FileMd5(path)));
    task.downloadState = kStateSucceeded;

    EXPECT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(false, 1));
    EXPECT_EQ(task.installState.load(), kStateFailed);
    EXPECT_EQ(task.installCode.load(), -1);
    EXPECT_EQ(handler_.installs, (std::vector<std::pair<int32_t, int32_t>>{{12345, -1}}));
  }
  // The missing one is not even tried; the other one fails to start.
  EXPECT_TRUE(Logged("[ERROR] NuvMgr InstallTask refused pid: 12345, package file is not ours"));
  // Across both cases only the written file reached RunExe.
  EXPECT_EQ(CountLogged("[ERROR] RunExe failed! err=["), 1);
}

// For .NET, exit code 5 counts as failure with installRetries 1 but as success with 2; the code 5
// is kept either way, the window gets 0 on success, and the package stays only on success.
TEST_F(InstallTaskTest, DotnetInstallerFailingOnItsSecondRetryCountsAsSuccess) {
  struct Case {
    int retries;
    int32_t state;
    int32_t reported;
  };
  for (const Case& c : {Case{1, kStateFailed, 5}, Case{2, kStateSucceeded, 0}}) {
    SCOPED_TRACE(c.retries);
    mgr_.tasks.clear();
    handler_.installs.clear();
    NuvTask& dotnet = AddTask(kDotnetTaskId, kTaskDotnet, u".NET Framework");
    dotnet.installRetries = c.retries;
    const std::string package = GivePackage(dotnet, ExitingWith(5));

    EXPECT_EQ(mgr_.InstallTask(kTaskDotnet), std::make_pair(c.state == kStateSucceeded, 1));
    EXPECT_EQ(dotnet.installState.load(), c.state);
    EXPECT_EQ(dotnet.installCode.load(), 5);
    EXPECT_EQ(handler_.installs,
              (std::vector<std::pair<int32_t, int32_t>>{{kDotnetTaskId, c.reported}}));
    EXPECT_EQ(std::filesystem::exists(package), c.state == kStateSucceeded);
  }
  // The remark from the failed case is still there after the later case.
  EXPECT_TRUE(HasRemark("{\"install_err_9876\":5}"));
}

// A failed optional dependent still lets the type count as done; a forced one does not. A
// dependent whose download failed is never run, so its install state stays none.
TEST_F(InstallTaskTest, OptionalDependentThatFailedStillCountsAsDone) {
  struct Case {
    const char* name;
    bool force;
    bool downloaded;  // else the download failed
    bool allDone;
  };
  const Case cases[] = {
      {"optional, download failed", false, false, true},
      {"optional, installer failed", false, true, true},
      {"forced, download failed", true, false, false},
      {"forced, installer failed", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgr_.tasks.clear();
    NuvTask& ok = AddTask(700, kTaskDependent, u"Fine");
    GivePackage(ok, ExitingWith(0));
    NuvTask& dep = AddTask(701, kTaskDependent, u"Shaky");
    dep.forceInstall = c.force;
    if (c.downloaded) {
      GivePackage(dep, ExitingWith(7));
    } else {
      dep.downloadState = kStateFailed;
    }
    EXPECT_EQ(mgr_.InstallTask(kTaskDependent), std::make_pair(c.allDone, 2));
    EXPECT_EQ(ok.installState.load(), kStateSucceeded);
    EXPECT_EQ(dep.installState.load(), c.downloaded ? kStateFailed : kStateNone);
  }
}

// ---------------------------------------------------------------- .NET Framework

class DotnetTaskTest : public InstallTaskTest {
 protected:
  // Checker files go into the config folder; the framework url is on loopback port 9.
  void SetUp() override {
    InstallTaskTest::SetUp();
    std::filesystem::create_directories(Root() + "cfg");
    mgr_.configFolder = W(Root() + "cfg/");
    mgr_.Dotneturl = u"http://127.0.0.1:9/netfx.exe";
  }
  // Writes Install = 1 and the version under the NDP subkey in the default view.
  void InstallFamily(const std::u16string& subKey, const std::u16string& version) {
    const std::u16string key = u"Software\\Microsoft\\NET Framework Setup\\NDP\\" + subKey;
    nuv::os::RegistryStore store;
    ASSERT_TRUE(store.CreateKey(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key));
    ASSERT_TRUE(store.SetValue(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key, u"Install",
                               nuv::os::RegValue::Dword(1)));
    ASSERT_TRUE(store.SetValue(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key, u"Version",
                               nuv::os::RegValue::Sz(version)));
  }
};

// An empty minimum needs nothing; 4.6 fails until a v4\Full entry with 4.8.04084 exists.
TEST_F(DotnetTaskTest, CheckAsksTheRegistryForTheMinimumVersion) {
  mgr_.Dotnetminver = u"";
  EXPECT_TRUE(mgr_.CheckDotnet());  // nothing required
  mgr_.Dotnetminver = u"4.6";
  EXPECT_FALSE(mgr_.CheckDotnet());
  InstallFamily(u"v4\\Full", u"4.8.04084");
  EXPECT_TRUE(mgr_.CheckDotnet());
}

// For 2.0 the result comes from running the checker, which leaves neither file behind; an unusable
// config folder or a missing resource makes it false although the registry lists 3.5.
TEST_F(DotnetTaskTest, VersionTwoIsDecidedByTheEmbeddedChecker) {
  // The registry alone would say yes; only the checker's run counts.
  InstallFamily(u"v3.5", u"3.5.30729.4926");
  mgr_.Dotnetminver = u"2.0";
  EXPECT_TRUE(mgr_.CheckDotnet());
  EXPECT_FALSE(std::filesystem::exists(Root() + "cfg/NFWCHK.exe"));
  EXPECT_FALSE(std::filesystem::exists(Root() + "cfg/NFWCHK.exe.config"));

  mgr_.configFolder = W(Root() + "no/such/folder/");
  EXPECT_FALSE(mgr_.CheckDotnet());

  mgr_.configFolder = W(Root() + "cfg/");
  UseResource("nfwchk.missing", "");
  EXPECT_FALSE(mgr_.CheckDotnet());
}

TEST_F(DotnetTaskTest, TaskIsAppendedOnceWithTheFrameworkValues) {
  AddTask(12345, kTaskProduct);
  mgr_.Dotnetminver = u"4.6";
  mgr_.AddDotnetTask();
  mgr_.AddDotnetTask();
  ASSERT_EQ(mgr_.tasks.size(), 2u);
  const NuvTask& task = *mgr_.tasks.back();
  EXPECT_EQ(task.id, kDotnetTaskId);
  EXPECT_EQ(task.type, kTaskDotnet);
  EXPECT_EQ(task.folder, W(Root() + "cfg/"));
  EXPECT_EQ(task.url, u"http://127.0.0.1:9/netfx.exe");
  EXPECT_EQ(task.productName, u".NET Framework");
  EXPECT_FALSE(task.startupProduct);
  EXPECT_EQ(analytics::GetCommonProperties().Get("dotnetver"), "4.6");
}

// ---------------------------------------------------------------- error report

class InstallErrorReportTest : public InstallTaskTest {
 protected:
  // The service side is added before Start, and both API hosts point at the server until TearDown
  // restores the saved pair.
  void SetUp() override {
    InstallTaskTest::SetUp();
    api_ = std::make_shared<testbed::ServiceApiSide>();
    server_.AddSide(api_);
    ASSERT_TRUE(server_.Start());
    savedHosts_ = GetApiHosts();
    SetApiHosts({server_.BaseUrl(), server_.BaseUrl()});
  }
  void TearDown() override {
    SetApiHosts(savedHosts_);
    server_.Stop();
    InstallTaskTest::TearDown();
  }
  // Counts requests to the log-report path among all requests the server saw.
  size_t Reports() const {
    size_t n = 0;
    for (const auto& r : server_.Requests())
      if (r.path == testbed::ServiceApiSide::kLogReportPath) ++n;
    return n;
  }

  testbed::Server server_;
  std::shared_ptr<testbed::ServiceApiSide> api_;

 private:
  ApiHosts savedHosts_;
};

// Two runs that both fail with exit 5 send one report, whose body names the failure and whose
// uploads include the setup's own log.
TEST_F(InstallErrorReportTest, SameInstallerFailureTwiceSendsOneReportWithTheInstallerLog) {
  NuvTask& main = AddTask(12345, kTaskProduct);
  main.startupProduct = true;
  mgr_.BuildInstallPara(u"en");
  for (int run = 0; run < 2; ++run) {
    // Reset so that the second call runs the installer again; installRetries follows the run
    // number.
    main.installState = kStateNone;
    main.installRetries = run;
    GivePackage(main, ExitingWith(5));
    EXPECT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(false, 1));
  }
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(CountLogged("[INFO] auto report error log, remark=[install err=5]."), 1);
  std::string body;
  for (const auto& r : server_.Requests())
    if (r.path == testbed::ServiceApiSide::kLogReportPath) body = r.body;
  EXPECT_NE(body.find("\"remark\":\"install err=5\""), std::string::npos) << body;
  // The sample setup's own log (the /LOG= of its command line) went up with it.
  bool installerLog = false;
  for (const auto& u : api_->Uploads())
    installerLog |= u.content.find("Exit code 5") != std::string::npos;
  EXPECT_TRUE(installerLog);
}

// ---------------------------------------------------------------- analytics events

// The process's own tracker, pointed once at a loopback collector.
class InstallEventsTest : public InstallTaskTest {
 protected:
  // The tracker is process-wide: if an earlier test already set it up, this one is skipped instead
  // of redirecting it, and initialized_ marks that this fixture started it.
  void SetUp() override {
    InstallTaskTest::SetUp();
    collector_ = std::make_shared<testbed::AnalyticsSide>();
    server_.AddSide(collector_);
    ASSERT_TRUE(server_.Start());
    if (analytics::GetUsageTracker().Initialized())
      GTEST_SKIP() << "this process's tracker already reports to another collector";
    analytics::GetUsageTracker().Init({server_.BaseUrl() + "/sa?project=UA_Nuv_Web"},
                                      "install-test", analytics::kTrackerTid);
    initialized_ = true;
  }
  void TearDown() override {
    // The sending thread logs into this sandbox and stages into its temporary folder: it ends
    // here, while the collector still answers, not after the sandbox is gone.
    if (initialized_) analytics::GetUsageTracker().Stop();
    // Stopped after the tracker, so its last sends still reach the collector.
    server_.Stop();
    InstallTaskTest::TearDown();
  }

  // The records from the first one whose "domain" is that host on, once count of them arrived:
  // events that earlier tests of the process raised go out first.
  std::vector<JsonPtr> WaitForRecordsFrom(const std::string& domain, size_t count) {
    // Each round reparses every record, skips the ones before the first record whose domain
    // matches, then keeps everything after it. It returns once count records are found or the
    // deadline passes, otherwise waiting for one more record than this round saw.
    const auto deadline = std::chrono::steady_clock::now() + Patience(std::chrono::seconds(20));
    for (;;) {
      std::vector<JsonPtr> found;
      const std::vector<std::string> records = collector_->Records();
      for (const std::string& text : records) {
        JsonPtr record = ParseJson(text);
        if (found.empty() &&
            StringMemberOf(MemberOf(record.get(), "properties"), "domain") != domain)
          continue;
        found.push_back(std::move(record));
      }
      const auto now = std::chrono::steady_clock::now();
      if (found.size() >= count || now >= deadline) return found;
      collector_->WaitForRecords(
          records.size() + 1,
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
  }
  static std::string Text(const JsonPtr& record, const char* name) {
    return StringMemberOf(MemberOf(record.get(), "properties"), name);
  }
  // -1 when the property is missing or not a number; other values are truncated from the double.
  static int64_t Number(const JsonPtr& record, const char* name) {
    const cJSON* item = MemberOf(MemberOf(record.get(), "properties"), name);
    return cJSON_IsNumber(item) ? static_cast<int64_t>(item->valuedouble) : -1;
  }

  testbed::Server server_;
  std::shared_ptr<testbed::AnalyticsSide> collector_;
  bool initialized_ = false;  // this test pointed the process's tracker at its collector
};

// Expected numbers: duration 1010 - 1000 = 10, speed 50000 / 10 = 5000, times = downloadRetries +
// 1 = 2, resumedown 1 from resumeDownload, thread and buffer from connections and bufferSize.
TEST_F(InstallEventsTest, FirstInstallationReportsTheDownloadThenTheInstallerRuns) {
  NuvTask& main = AddTask(12345, kTaskProduct);
  main.startupProduct = true;
  main.url = u"http://dl.example.test:8080/pkg/capturo.exe";
  main.downloadStart = 1000;
  main.downloadEnd = 1010;
  main.total = 50000;
  main.downloadRetries = 1;
  main.connections = 4;
  main.bufferSize = 65536;
  mgr_.resumeDownload = true;
  mgr_.BuildInstallPara(u"en");
  GivePackage(main, ExitingWith(0));
  ASSERT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(true, 1));
  // A retry of the installation reports only its own end.
  main.installState = kStateNone;
  main.installRetries = 1;
  ASSERT_EQ(mgr_.InstallTask(kTaskProduct), std::make_pair(true, 1));

  // The domain is the url's host and port; earlier tests' events come before it and are skipped.
  std::vector<JsonPtr> events = WaitForRecordsFrom("dl.example.test:8080", 4);
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::string> order;
  for (const JsonPtr& e : events)
    order.push_back(StringMemberOf(e.get(), "event") + " " + Text(e, "state"));
  EXPECT_EQ(order,
            (std::vector<std::string>{"downloader_download finish", "downloader_install begin",
                                      "downloader_install finish", "downloader_install finish"}));

  const JsonPtr& download = events[0];
  EXPECT_EQ(Text(download, "type"), "product");
  const std::pair<const char*, int64_t> numbers[] = {
      {"resumedown", 1}, {"times", 2},  {"speed", 5000},  {"duration", 10},
      {"error_code", 0}, {"thread", 4}, {"buffer", 65536}};
  for (const auto& [name, value] : numbers) EXPECT_EQ(Number(download, name), value) << name;

  EXPECT_EQ(Text(events[1], "type"), "product");
  EXPECT_EQ(Number(events[1], "times"), 1);
  EXPECT_EQ(Number(events[1], "duration"), 0);
  for (size_t i = 2; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(events[i], "type"), "product");
    // Finish events carry times 1 and then 2, one more than installRetries, and the speed is the
    // total divided by the duration, or 0 for a duration of 0.
    EXPECT_EQ(Number(events[i], "times"), static_cast<int64_t>(i - 1));
    EXPECT_EQ(Number(events[i], "error_code"), 0);
    const int64_t duration = Number(events[i], "duration");
    EXPECT_GE(duration, 0);
    EXPECT_EQ(Number(events[i], "speed"), duration > 0 ? 50000 / duration : 0);
  }
}

}  // namespace
