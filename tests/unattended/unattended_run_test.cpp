// The program run unattended against the cloud stand-in, one row per way a deployment can go:
// installed, no agreement, a folder the window refuses, a disk too small, a package that never
// downloads, an installer that always fails, input the run refuses before it starts, and a run
// stopped by SIGTERM whose second run resumes. Each row checks the exit code, what the program
// said, and what it left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_run.h"
#include "installed_record.h"
#include "log/log_folder.h"
#include "platform/os/process.h"
#include "support/other_user.h"
#include "support/patience.h"
#include "testbed/forward_proxy.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

constexpr const char* kPid = "10707";
constexpr const char* kPackage = "/pkg/capturo.run";
constexpr auto kRunLimit = 240s;
// Big enough, at the throttled rate, to be stopped in the middle of its download.
constexpr uint64_t kResumeSize = 24u << 20;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A started program whose standard output and error go to files.
struct Child {
  pid_t pid = -1;
};

Child Start(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &files, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return child;
}

// The exit code; 128 + the signal when a signal ended it; -1 when it was still running at the
// limit (then killed).
int WaitExit(const Child& child) {
  if (child.pid <= 0) return -1;
  const std::optional<int> code = nuv::os::WaitForExitWithin(child.pid, kRunLimit);
  if (code) return *code;
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  return -1;
}

class UnattendedRunTest;

// One row: how the cloud and the sandbox are set up, the command line's keys, the exit code and
// what must hold afterwards.
struct Row {
  const char* name;
  std::function<void(UnattendedRunTest&)> prepare;
  std::function<std::vector<std::string>(UnattendedRunTest&)> keys;
  int exitCode;
  const char* stderrSays;  // "" when nothing is expected there
  std::function<void(UnattendedRunTest&)> check;
  // What the program runs inside (a private mount namespace); empty: the row is skipped.
  std::function<std::vector<std::string>(UnattendedRunTest&)> wrap = {};
  // How the run goes when not simply to its end; its exit code.
  std::function<int(UnattendedRunTest&, const std::vector<std::string>&)> run = {};
};

class UnattendedRunTest : public E2eRunTest, public ::testing::WithParamInterface<Row> {
 public:
  // The rows set up and check through these.
  using E2eRunTest::InstallFolder;
  using E2eRunTest::SetupSettings;
  using E2eRunTest::StartRecord;
  using SessionEnvTest::Root;

  void SetUp() override {
    E2eRunTest::SetUp();
    for (const char* sub : {"lock", "home/Desktop"})
      std::filesystem::create_directories(Root() + sub);
    env_.push_back(std::make_unique<ScopedEnv>("NUV_LOCK_DIR", Root() + "lock"));
    env_.push_back(std::make_unique<ScopedEnv>("HOME", Root() + "home"));
    // Under the leak checker the program's built-in suppressions apply silently, so standard
    // error holds only what the program itself says.
    env_.push_back(std::make_unique<ScopedEnv>("LSAN_OPTIONS", "print_suppressions=0"));
    unsetenv("SUDO_USER");
  }
  void TearDown() override {
    if (HasFailure())
      std::fprintf(stderr, "--- stdout\n%s\n--- stderr\n%s\n--- log\n%s\n", Out().c_str(),
                   Err().c_str(), ReadWholeFile(DefaultLogFolder() + "vtNUV.log").c_str());
    if (running_ > 0) {
      kill(running_, SIGKILL);
      waitpid(running_, nullptr, 0);
    }
    env_.clear();
    E2eRunTest::TearDown();
  }

  // The product package with these settings, padded to size bytes, served with its digest; a
  // fault text slows or breaks its answers.
  void Serve(sample_setup::Settings settings, uint64_t size = 0, const std::string& fault = {}) {
    const std::string url =
        ServePackage("capturo.run", settings, size) + (fault.empty() ? "" : "?fault=" + fault);
    ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                           "</download_url_x64><md5_64>" + Served("capturo.run").md5 + "</md5_64>");
    UseProduct({kPid, url, {}});
    // The program reads the endpoint table that names the cloud (after the product, which
    // brings the closed-port table).
    WriteWholeFile(Root() + "res/endpoints.xml", CloudEndpointDocument());
  }
  void Serve() { Serve(SetupSettings("Capturo")); }

  std::string Folder() const { return InstallFolder() + "Capturo"; }
  std::vector<std::string> Keys(std::vector<std::string> more = {}) const {
    std::vector<std::string> keys = {"Unattended=1", "AgreeLicense=1", "InstallPath=" + Folder()};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  }

  // Runs the program with the keys (inside whatever `wrap` puts before it) to its end.
  int RunNuv(const std::vector<std::string>& keys, std::vector<std::string> wrap = {}) {
    wrap.push_back(NUV_PATH);
    wrap.insert(wrap.end(), keys.begin(), keys.end());
    return WaitExit(Start(wrap, OutPath(), ErrPath()));
  }
  Child StartNuv(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {NUV_PATH};
    args.insert(args.end(), keys.begin(), keys.end());
    return Start(args, OutPath(), ErrPath());
  }

  std::string OutPath() const { return Root() + "nuv.out"; }
  std::string ErrPath() const { return Root() + "nuv.err"; }
  std::string Out() const { return ReadWholeFile(OutPath()); }
  std::string Err() const { return ReadWholeFile(ErrPath()); }

  // GET answers of the package from request `from` on, and the body bytes they carried.
  int PackageGets(size_t from = 0) const {
    int n = 0;
    const auto requests = Cloud().server.Requests();
    for (size_t i = from; i < requests.size(); ++i)
      n += requests[i].method == "GET" && requests[i].path == kPackage;
    return n;
  }
  int64_t PackageBytes(size_t from) const {
    int64_t bytes = 0;
    const auto requests = Cloud().server.Requests();
    for (size_t i = from; i < requests.size(); ++i)
      if (requests[i].method == "GET" && requests[i].path == kPackage)
        bytes += requests[i].bodyBytesSent;
    return bytes;
  }
  // Every answer to the program has gone out (the byte counts are final).
  bool AnswersFinished() const {
    return Cloud().server.WaitFor(
        [](const std::vector<testbed::RecordedRequest>& all) {
          for (const auto& r : all)
            if (!r.finished) return false;
          return true;
        },
        Patience(30s));
  }

  // The installer put its files into the folder of the command line.
  bool Installed() const { return !InstalledPath("payload.bin").empty(); }
  std::string InstalledPath(const std::string& name) const {
    if (!std::filesystem::is_directory(Folder())) return {};
    for (const auto& e : std::filesystem::recursive_directory_iterator(Folder()))
      if (e.path().filename() == name) return e.path().string();
    return {};
  }
  std::string InstalledFile(const std::string& name) const {
    const std::string path = InstalledPath(name);
    return path.empty() ? std::string() : ReadWholeFile(path);
  }
  // The run configuration that lets a later run resume.
  bool RunConfigKept() const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(Root()))
      if (e.path().filename().string().rfind("NUV_DOWNTASK_", 0) == 0) return true;
    return false;
  }

  // The program printed a download line of at least that percentage (false at the limit).
  bool WaitForDownloadLine(int percent) const {
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::istringstream lines(Out());
      std::string line;
      while (std::getline(lines, line))
        if (line.rfind("download ", 0) == 0 && std::atoi(line.c_str() + 9) >= percent) return true;
      // Polls another process's output file, which has no condition to wait on.
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Once the package is served as it should be, the same command line installs: nothing the
  // failed run left stands in the way.
  void ExpectASecondRunFinishes() {
    Serve();
    EXPECT_EQ(RunNuv(Keys()), 0) << Err();
    EXPECT_TRUE(Installed());
    EXPECT_FALSE(RunConfigKept());
  }

  // The installed product program running: a copy of a real program under its name.
  void RunInstalledProduct() {
    const std::string program = InstallFolder() + "Capturo-running";
    std::filesystem::copy_file("/bin/sleep", program);
    running_ = Start({program, "120"}, "/dev/null", "/dev/null").pid;
    ASSERT_GT(running_, 0);
    RecordInstalledProduct("1.0.0.0", program);
  }

  // Every request of the run goes through a proxy on loopback (with Basic authentication) when
  // `userInfo` holds "user:password@" or is empty; `value` replaces the variable's value.
  void UseProxy(const std::string& userInfo, const std::string& value = {}) {
    proxy_ = std::make_unique<testbed::ForwardProxy>();
    ASSERT_TRUE(proxy_->Start({"deploy", "pw"}));
    env_.push_back(std::make_unique<ScopedEnv>(
        "http_proxy", value.empty()
                          ? "http://" + userInfo + "127.0.0.1:" + std::to_string(proxy_->Port())
                          : value));
  }

  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<testbed::ForwardProxy> proxy_;
  pid_t running_ = -1;
};

// A private mount namespace with a 1 MiB tmpfs at `folder` (root's, not open to all as a tmpfs
// is by default: such a folder is refused); empty when none can be made here.
std::vector<std::string> SmallDiskWrap(const std::string& folder) {
  if (geteuid() != 0) return {};
  std::filesystem::create_directories(folder);
  const std::string unshare = "/usr/bin/unshare";
  if (!std::filesystem::exists(unshare)) return {};
  return {unshare,
          "--mount",
          "--propagation",
          "private",
          "/bin/sh",
          "-c",
          "mount -t tmpfs -o size=1m,mode=0755 tmpfs \"$0\" && exec \"$@\"",
          folder};
}

const Row kRows[] = {
    {"Installs", [](UnattendedRunTest& t) { t.Serve(); },
     [](UnattendedRunTest& t) { return t.Keys({"Language=deu"}); }, 0, "",
     [](UnattendedRunTest& t) {
       EXPECT_TRUE(t.Installed());
       // The installer was told the language of the command line.
       EXPECT_TRUE(Has(t.InstalledFile("setup-args.txt"), "/LANG=DEU"));
       EXPECT_FALSE(t.RunConfigKept());
       // Not started: the administrator's script decides when the product runs.
       EXPECT_FALSE(std::filesystem::exists(t.StartRecord()));
       // Without a terminal: a line per page and per 10 % step, the last one on the after page.
       const std::string out = t.Out();
       EXPECT_TRUE(Has(out, "before  ")) << out;
       EXPECT_TRUE(Has(out, "\ndownload ")) << out;
       EXPECT_TRUE(Has(out, "\nafter  100%")) << out;
       EXPECT_FALSE(Has(out, "\r"));
       EXPECT_EQ(t.Err(), "");
     }},
    {"NoAgreement", [](UnattendedRunTest& t) { t.Serve(); },
     [](UnattendedRunTest& t) {
       return std::vector<std::string>{"Unattended=1", "InstallPath=" + t.Folder()};
     },
     2, "AgreeLicense=1",
     [](UnattendedRunTest& t) {
       EXPECT_TRUE(Cloud().server.Requests().empty());
       EXPECT_FALSE(std::filesystem::exists(t.Folder()));
     }},
    {"FolderRefused",
     [](UnattendedRunTest& t) {
       t.Serve();
       WriteWholeFile(t.InstallFolder() + "file", "not a folder");
     },
     [](UnattendedRunTest& t) {
       return std::vector<std::string>{"Unattended=1", "AgreeLicense=1",
                                       "InstallPath=" + t.InstallFolder() + "file/Capturo"};
     },
     3, "install folder", [](UnattendedRunTest& t) { EXPECT_EQ(t.PackageGets(), 0); }},
    // Folders another account could change under the installers, which run as root.
    {"FolderThroughALinkInAFolderOpenToAll",
     [](UnattendedRunTest& t) {
       t.Serve();
       std::filesystem::create_directories(t.Root() + "shared");
       chmod((t.Root() + "shared").c_str(), 01777);
       std::filesystem::create_directories(t.Root() + "victim");
       other_user::PlantLink(t.Root() + "shared/Capturo", t.Root() + "victim");
       other_user::Give(t.Root() + "shared/Capturo");
     },
     [](UnattendedRunTest& t) {
       return std::vector<std::string>{"Unattended=1", "AgreeLicense=1",
                                       "InstallPath=" + t.Root() + "shared/Capturo"};
     },
     3, "another account could change it",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_TRUE(std::filesystem::is_empty(t.Root() + "victim"));
     }},
    {"FolderInAnotherAccountsFolder",
     [](UnattendedRunTest& t) {
       t.Serve();
       std::filesystem::create_directories(t.Root() + "theirs");
       chmod((t.Root() + "theirs").c_str(), 0777);
       other_user::Give(t.Root() + "theirs");
     },
     [](UnattendedRunTest& t) {
       return std::vector<std::string>{"Unattended=1", "AgreeLicense=1",
                                       "InstallPath=" + t.Root() + "theirs/Capturo"};
     },
     3, "another account could change it",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_TRUE(std::filesystem::is_empty(t.Root() + "theirs"));
     }},
    // The folder reaches the setups between quotes on one command line: a quote or a line break
    // in it would end that argument and add switches of its own. Refused before any setup runs.
    {"FolderWithAQuote", [](UnattendedRunTest& t) { t.Serve(); },
     [](UnattendedRunTest& t) {
       return std::vector<std::string>{"Unattended=1", "AgreeLicense=1",
                                       "InstallPath=" + t.Folder() + "\" /NOTRUN /DIR=\"/tmp"};
     },
     3, "install folder",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_FALSE(std::filesystem::exists(t.InstallFolder()) &&
                    !std::filesystem::is_empty(t.InstallFolder()));
     }},
    {"FolderWithALineBreak", [](UnattendedRunTest& t) { t.Serve(); },
     [](UnattendedRunTest& t) {
       return std::vector<std::string>{"Unattended=1", "AgreeLicense=1",
                                       "InstallPath=" + t.Folder() + "\n/NOTRUN"};
     },
     3, "install folder",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_FALSE(std::filesystem::exists(t.InstallFolder()) &&
                    !std::filesystem::is_empty(t.InstallFolder()));
     }},
    {"RelativeFolder", [](UnattendedRunTest& t) { t.Serve(); },
     [](UnattendedRunTest&) {
       return std::vector<std::string>{"Unattended=1", "AgreeLicense=1",
                                       "InstallPath=apps/Capturo"};
     },
     64, "not an absolute path",
     [](UnattendedRunTest&) { EXPECT_TRUE(Cloud().server.Requests().empty()); }},
    {"LanguageNotOffered",
     [](UnattendedRunTest& t) {
       t.Serve();
       std::string product = ReadWholeFile(t.Root() + "res/product.xml");
       product.replace(product.find("</Product>"), 0, "<Languages>English,Deutsch</Languages>");
       WriteWholeFile(t.Root() + "res/product.xml", product);
     },
     [](UnattendedRunTest& t) { return t.Keys({"Language=JPN"}); }, 64,
     "is not offered by the product; it offers English,Deutsch",
     [](UnattendedRunTest& t) { EXPECT_EQ(t.PackageGets(), 0); }},
    {"NoSpace",
     // The package (a few MiB) is larger than the whole disk of the install folder.
     [](UnattendedRunTest& t) { t.Serve(); }, [](UnattendedRunTest& t) { return t.Keys(); }, 4,
     "not enough disk space",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_FALSE(t.Installed());
       t.ExpectASecondRunFinishes();  // on the roomy disk outside the mount namespace
     },
     [](UnattendedRunTest& t) { return SmallDiskWrap(t.Folder()); }},
    {"DownloadFailsEveryTime",
     [](UnattendedRunTest& t) { t.Serve(t.SetupSettings("Capturo"), 0, "status:404"); },
     [](UnattendedRunTest& t) { return t.Keys(); }, 5, "download failed after every retry",
     [](UnattendedRunTest& t) {
       EXPECT_GE(t.PackageGets(), 9);  // the first attempt and the eight retries, at least
       EXPECT_FALSE(t.Installed());
       EXPECT_TRUE(Has(t.Out(), "\nfailed "));
       t.ExpectASecondRunFinishes();
     }},
    {"InstallerFailsEveryTime",
     [](UnattendedRunTest& t) {
       sample_setup::Settings settings = t.SetupSettings("Capturo");
       settings.Set("exit_code", "5");
       t.Serve(settings);
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 6, "installer failed after every retry",
     [](UnattendedRunTest& t) {
       EXPECT_TRUE(Has(t.Out(), "\nfailed "));
       t.ExpectASecondRunFinishes();
     }},
    // The same or a newer version installed: reinstalled all the same.
    {"NewerVersionInstalled",
     [](UnattendedRunTest& t) {
       t.Serve();
       RecordInstalledProduct("9.0.0.0", "/nowhere/Capturo");
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 0, "",
     [](UnattendedRunTest& t) { EXPECT_TRUE(t.Installed()); }},
    {"ProductRunning",
     [](UnattendedRunTest& t) {
       t.Serve();
       t.RunInstalledProduct();
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 8, "the product is running",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_FALSE(t.RunConfigKept());
     }},
    // The proxy variables are the program's route to every party.
    {"ThroughProxy",
     [](UnattendedRunTest& t) {
       t.Serve();
       t.UseProxy("deploy:pw@");
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 0, "",
     [](UnattendedRunTest& t) {
       EXPECT_TRUE(t.Installed());
       EXPECT_GE(t.proxy_->CountPassed("GET"), 1u);
       size_t packageGets = 0;
       for (const testbed::ProxiedRequest& r : t.proxy_->Requests())
         packageGets += r.method == "GET" && r.target.find(kPackage) != std::string::npos;
       EXPECT_EQ(static_cast<int>(packageGets), t.PackageGets());
       EXPECT_GE(packageGets, 1u);
     }},
    {"ProxyMalformed",
     [](UnattendedRunTest& t) {
       t.Serve();
       t.UseProxy("", "http://deploy:pw@127.0.0.1:31a28");
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 64, "proxy variable http_proxy is unusable",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_TRUE(Has(t.Err(), "is no usable proxy: the port is not a number"));
       EXPECT_FALSE(Has(t.Err(), "pw@"));
     }},
    // A value with its password before a later "://" and a forged log line in it: the password
    // shows nowhere, and every line stays one line.
    {"ProxyValueNeitherLeaksNorForges",
     [](UnattendedRunTest& t) {
       t.Serve();
       t.UseProxy("", "deploy:s3cret@127.0.0.1:1/x://y\n[2030-01-01 0:00:00] 1 - [INFO] forged");
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 64, "proxy variable http_proxy is unusable",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       const std::string log = ReadWholeFile(DefaultLogFolder() + "vtNUV.log");
       for (const std::string& text : {t.Err(), log}) {
         EXPECT_FALSE(Has(text, "s3cret")) << text;
         EXPECT_FALSE(Has(text, "\n[2030-01-01")) << text;
         EXPECT_TRUE(Has(text, "****@127.0.0.1:1/x://y\\n[2030-01-01")) << text;
       }
     }},
    {"ProxyDemandsAuthentication",
     [](UnattendedRunTest& t) {
       t.Serve();
       t.UseProxy("");
     },
     [](UnattendedRunTest& t) { return t.Keys(); }, 5, "download failed after every retry",
     [](UnattendedRunTest& t) {
       EXPECT_EQ(t.PackageGets(), 0);
       EXPECT_FALSE(t.Installed());
       EXPECT_EQ(t.proxy_->CountPassed(""), 0u);
       EXPECT_TRUE(Has(ReadWholeFile(DefaultLogFolder() + "vtNUV.log"),
                       "the proxy demands authentication (407)"));
     }},
    // SIGTERM during the download ends the run the way the tray exit does; the second run
    // resumes and fetches only what was missing.
    {"SigtermThenResume",
     [](UnattendedRunTest& t) {
       t.Serve(t.SetupSettings("Capturo"), kResumeSize, "throttle:131072");
     },
     [](UnattendedRunTest& t) { return t.Keys(); },
     7,
     "stopped by SIGTERM",
     [](UnattendedRunTest& t) {
       EXPECT_FALSE(t.Installed());
       ASSERT_TRUE(t.RunConfigKept());
       ASSERT_TRUE(t.AnswersFinished());
       const int64_t first = t.PackageBytes(0);
       EXPECT_GT(first, 0);
       const size_t from = Cloud().server.Requests().size();
       EXPECT_EQ(t.RunNuv(t.Keys()), 0) << t.Err();
       EXPECT_TRUE(t.Installed());
       EXPECT_FALSE(t.RunConfigKept());
       ASSERT_TRUE(t.AnswersFinished());
       const int64_t second = t.PackageBytes(from);
       EXPECT_GT(second, 0);
       EXPECT_LT(second, static_cast<int64_t>(kResumeSize)) << "the first run had " << first;
     },
     {},
     [](UnattendedRunTest& t, const std::vector<std::string>& keys) {
       const Child child = t.StartNuv(keys);
       if (!t.WaitForDownloadLine(10)) {
         kill(child.pid, SIGKILL);
         WaitExit(child);
         return -1;
       }
       kill(child.pid, SIGTERM);
       return WaitExit(child);
     }},
};

TEST_P(UnattendedRunTest, EndsWithItsDocumentedCodeAndState) {
  const Row& row = GetParam();
  row.prepare(*this);
  std::vector<std::string> wrap;
  if (row.wrap) {
    wrap = row.wrap(*this);
    if (wrap.empty()) GTEST_SKIP() << "a small disk needs root and a private mount namespace";
  }
  const std::vector<std::string> keys = row.keys(*this);
  EXPECT_EQ(row.run ? row.run(*this, keys) : RunNuv(keys, wrap), row.exitCode);
  EXPECT_TRUE(Has(Err(), row.stderrSays)) << Err();
  row.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnattendedRunTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
