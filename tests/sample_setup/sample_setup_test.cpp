/*
 * Tests a sample setup program that carries its settings in a trailer appended to the built
 * program. The fixture builds a package from the program and a Settings object, runs it with the
 * switches the downloader passes, and checks what it leaves behind: installed files, the version
 * section, the registry record, the log and the exit code. It also checks the frames the setup
 * sends to a Window listening on a socket. SetUp must start that Window before CommandLine puts
 * its handle in /NUVWIN. The last two tests cover the pack tool and the package format on their
 * own.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "http/log_capture.h"
#include "platform/os/file_version.h"
#include "platform/os/process.h"
#include "platform/os/window_socket.h"
#include "platform/process_launch.h"
#include "platform/registry.h"
#include "platform/registry_test_env.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "tools/sample-setup/package_format.h"
#include "xml/utf.h"

using namespace std::chrono_literals;
using nuv::os::WindowFrame;
using nuv::os::WindowFrameKind;
using sample_setup::Settings;

namespace {

std::u16string W(const std::string& s) {
  return Utf8ToWide(s);
}

// Returns the UTF-16 code units of text plus a terminating zero unit as raw bytes in host byte
// order, the form in which payloads and the host info file are compared; u"ab" gives 6 bytes.
std::string Utf16Text(const std::u16string& text) {
  std::u16string withNul = text + u'\0';
  return std::string(reinterpret_cast<const char*>(withNul.data()), withNul.size() * 2);
}

// Keeps every frame the listener receives in one list guarded by lock_ and wakes waiters on each
// arrival; the accessors filter that list by frame kind and message number.
class Window {
 public:
  // The handle is 0x60000000 combined with the pid's low 20 bits shifted left by four (shift binds
  // tighter than OR), so pid 0x12345 gives 0x60123450.
  Window()
      : listener_(0x60000000u | (static_cast<uint32_t>(getpid()) & 0xFFFFFu) << 4, {"NUV", "w"},
                  [this](const WindowFrame& f) {
                    // The callback can run on the listener's side while the test reads frames_, so
                    // both take the lock.
                    std::lock_guard<std::mutex> guard(lock_);
                    frames_.push_back(f);
                    changed_.notify_all();
                  }) {}
  bool Start() { return listener_.Start(); }
  std::string HandleText() const {
    char buffer[16];
    // %X prints uppercase hex with no prefix, so handle 0x60123450 becomes "60123450", the text
    // that follows /NUVWIN=.
    std::snprintf(buffer, sizeof buffer, "%X", listener_.Handle());
    return buffer;
  }
  std::vector<uint64_t> Progress() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint64_t> values;
    for (const WindowFrame& f : frames_) {
      // Only posted frames count, and their wParam values are kept in arrival order.
      if (f.kind == WindowFrameKind::Post && f.message == 0x046F) values.push_back(f.wParam);
    }
    return values;
  }
  std::vector<std::string> CopyData() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> texts;
    for (const WindowFrame& f : frames_) {
      // Only sent frames count; the payload is kept as raw bytes, comparable with Utf16Text
      // output.
      if (f.kind == WindowFrameKind::Send && f.message == 0x004A) texts.push_back(f.payload);
    }
    return texts;
  }
  bool WaitForProgress(uint64_t value) {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate matches message and wParam whatever the frame kind; after Patience(20s)
    // without a match it returns false.
    return changed_.wait_for(guard, Patience(20s), [&] {
      for (const WindowFrame& f : frames_) {
        if (f.message == 0x046F && f.wParam == value) return true;
      }
      return false;
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<WindowFrame> frames_;
  // Declared last so it is constructed after the mutex, condition variable and list that its
  // callback uses.
  nuv::os::WindowSocketListener listener_;
};

class SampleSetupTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    // Started for each test, so the handle in CommandLine belongs to a live listener when the
    // setup runs.
    ASSERT_TRUE(window_.Start());
  }
  // Each call writes its own package-N.exe, with N counting from 1 within the test, so later
  // packages do not overwrite earlier ones; if the build fails, an empty file is written after the
  // failure is recorded.
  std::string Package(Settings settings, uint64_t size = 0) {
    std::string program = ReadWholeFile(SAMPLE_SETUP_PATH);
    std::optional<std::string> package = sample_setup::BuildPackage(program, settings, size);
    EXPECT_TRUE(package);
    std::string path = work_.File("package-" + std::to_string(++packages_) + ".exe");
    WriteWholeFile(path, package.value_or(""));
    EXPECT_TRUE(platform::MakeExecutable(W(path)));
    return path;
  }
  // The main product's command line as the downloader builds it.
  std::u16string CommandLine(const std::string& dir, const std::string& extra = "") {
    // The space after /installpath: and the quotes make it and the folder separate arguments,
    // which setup-args.txt later shows on two lines with the quotes gone.
    return W("/VERYSILENT /NOPAGE /LANG=en /LOG=\"" + work_.File("NUV-12345.log") +
             "\" /installpath: \"" + dir + "\" /DIR=\"" + dir +
             "\" /NUVWIN=" + window_.HandleText() + " /PID=12345" + extra);
  }

  TempDir work_;
  Window window_;
  int packages_ = 0;
};

TEST_F(SampleSetupTest, InstallsRecordsAndReportsToTheWindow) {
  Settings s;
  s.Set("version", "3.1.4.1");
  s.Set("payload_bytes", "10000");
  s.Set("copydata", "install_done=1;用时=3");
  s.Set("start_record", work_.File("starts.txt"));
  std::string package = Package(s);
  // The trailing slash matters: the exe and data paths are built by plain concatenation.
  std::string dir = work_.File("Program Files/Veltrin/Capturo/");
  std::string hostInfo = work_.File("nuv_fork_mhb_20260101000000.txt");
  std::string info = Utf16Text(u"{\"product_id\":\"12345\",\"selectlang\":\"en\"}");
  // Drops the last two bytes, which are the zero unit Utf16Text added, so the file holds the bare
  // UTF-16 text; the log check expects it back as UTF-8.
  WriteWholeFile(hostInfo, info.substr(0, info.size() - 2));

  ASSERT_EQ(platform::RunExe(W(package),
                             CommandLine(dir,
                                         " /SCENE_CODE=sc1 /TOKEN_PRODUCTINSTALL_ARG=tok "
                                         "/NOTRUN /HOSTINFOPATH=\"" +
                                             hostInfo + "\""),
                             false),
            0);

  // Files, with the chosen version on the product program.
  std::string exe = dir + "Capturo";
  EXPECT_TRUE(std::filesystem::exists(exe));
  EXPECT_EQ(nuv::os::ReadVersionSection(exe), "3.1.4.1");
  EXPECT_EQ(nuv::os::ReadVersionSection(package), "3.1.4.1");
  EXPECT_EQ(std::filesystem::file_size(dir + "data/payload.bin"), 10000u);
  EXPECT_EQ(ReadWholeFile(dir + "setup-args.txt"),
            "/VERYSILENT\n/NOPAGE\n/LANG=en\n/LOG=" + work_.File("NUV-12345.log") +
                "\n/installpath:\n" + dir + "\n/DIR=" + dir + "\n/NUVWIN=" + window_.HandleText() +
                "\n/PID=12345\n/SCENE_CODE=sc1\n/TOKEN_PRODUCTINSTALL_ARG=tok\n/NOTRUN\n"
                "/HOSTINFOPATH=" +
                hostInfo + "\n");
  std::string log = ReadWholeFile(work_.File("NUV-12345.log"));
  EXPECT_NE(log.find("Host info: {\"product_id\":\"12345\",\"selectlang\":\"en\"}"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Exit code 0"), std::string::npos);

  // The registry record the downloader looks up.
  std::u16string version;
  // The record is looked up by brand and by the 12345 passed in /PID.
  EXPECT_TRUE(platform::GetInstalledVersion(u"Veltrin", 12345, version));
  EXPECT_EQ(version, u"3.1.4.1");
  EXPECT_EQ(platform::GetInstalledPath(u"Veltrin", 12345), W(dir));
  EXPECT_EQ(platform::GetInstalledName(u"Veltrin", 12345), W(exe));

  // The copy data is sent synchronously, after every progress message.
  std::vector<uint64_t> expected;
  // No progress_step is set, so 21 values are expected: 0, 5, ..., 100.
  for (uint64_t p = 0; p <= 100; p += 5) expected.push_back(p);
  EXPECT_EQ(window_.Progress(), expected);
  EXPECT_EQ(window_.CopyData(), std::vector<std::string>{Utf16Text(u"install_done=1;用时=3")});

  // The installed program runs as the product.
  EXPECT_EQ(platform::RunExe(W(exe), u"-startmodel:floatmode", false), 0);
  // The start_record setting makes the installed program append its arguments to starts.txt.
  EXPECT_NE(ReadWholeFile(work_.File("starts.txt")).find("args=-startmodel:floatmode"),
            std::string::npos);
}

TEST_F(SampleSetupTest, ChosenExitCodeIsHonouredAndWritesNoRecord) {
  Settings s;
  s.Set("exit_code", "5");
  s.Set("progress_step", "50");
  std::string dir = work_.File("app/");
  // With step 50 the progress runs 0, 50, 100; a non-zero chosen exit code leaves no registry
  // record.
  EXPECT_EQ(platform::RunExe(W(Package(s)), CommandLine(dir), false), 5);
  std::u16string version;
  EXPECT_FALSE(platform::GetInstalledVersion(u"Veltrin", 12345, version));
  EXPECT_EQ(window_.Progress(), (std::vector<uint64_t>{0, 50, 100}));
}

TEST_F(SampleSetupTest, HangingSetupIsKilledAtTheTimeLimit) {
  Settings s;
  s.Set("hang_at", "30");
  s.Set("progress_step", "10");
  std::string package = Package(s);
  // Spawned rather than run to completion, so the test can wait for progress while the child
  // hangs.
  nuv::os::SpawnResult child =
      nuv::os::Spawn({package, "/DIR=" + work_.File("h/"), "/NUVWIN=" + window_.HandleText()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(window_.WaitForProgress(30));
  // A child that hangs cannot exit within 200ms, so nullopt is expected; the next check relies on
  // the wait having killed and reaped it.
  EXPECT_EQ(nuv::os::WaitForExitWithin(child.pid, 200ms), std::nullopt);
  EXPECT_NE(kill(child.pid, 0), 0);  // killed and reaped
  EXPECT_EQ(window_.Progress(), (std::vector<uint64_t>{0, 10, 20, 30}));
}

TEST_F(SampleSetupTest, BadSwitchesStillEndWithAnHonestExitCode) {
  std::string package = Package(Settings());
  struct Case {
    const char* name;
    std::string params;
    int code;
  } cases[] = {
      {"log folder missing",
       "/LOG=\"" + work_.File("no/such/dir/x.log") + "\" /DIR=\"" + work_.File("a/") + "\"", 0},
      {"no window", "/DIR=\"" + work_.File("b/") + "\"", 0},
      {"window not a number", "/NUVWIN=zz /DIR=\"" + work_.File("c/") + "\"", 0},
      {"window absent", "/NUVWIN=1 /DIR=\"" + work_.File("d/") + "\"", 0},
      {"folder cannot be made", "/DIR=/proc/self/nope/", 1},
  };
  // Every case runs the same package; only the folder that cannot be made ends with exit code 1.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::RunExe(W(package), W(c.params), false), c.code) << c.name;
  }
  // The case with the missing log folder still installed into its target folder.
  EXPECT_TRUE(std::filesystem::exists(work_.File("a/Capturo")));
}

TEST(SamplePackageTest, PackToolMakesPackagesOfTheChosenSizeWithTheirDigest) {
  TempDir dir;
  std::string out = dir.File("pkg.exe");
  // 123457 bytes beyond the program itself, so the tool has to pad the package.
  uint64_t size = std::filesystem::file_size(SAMPLE_SETUP_PATH) + 123457;
  std::string command = std::string(SAMPLE_SETUP_PACK_PATH) + " --out " + out + " --size " +
                        std::to_string(size) + " exit_code=3 2>&1";
  // Merging stderr into the pipe means that, on failure, the first line read holds the tool's
  // message for the pclose assertion.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char line[256] = "";
  ASSERT_TRUE(std::fgets(line, sizeof line, pipe));
  ASSERT_EQ(pclose(pipe), 0) << line;

  std::string bytes = ReadWholeFile(out);
  EXPECT_EQ(bytes.size(), size);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  char hex[64] = "";
  // Each snprintf writes two hex digits and a zero that the next call overwrites; an MD5 digest of
  // 16 bytes needs 32 characters.
  for (unsigned int i = 0; i < n; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  // The tool's first output line is the package's MD5 in lowercase hex, a space, and its size.
  EXPECT_EQ(std::string(line), std::string(hex) + " " + std::to_string(size) + "\n");

  ASSERT_TRUE(platform::MakeExecutable(W(out)));
  // exit_code=3 came from the tool's command line, so the packed program must honour it.
  EXPECT_EQ(platform::RunExe(W(out), W("/DIR=" + dir.File("i/")), false), 3);

  command = std::string(SAMPLE_SETUP_PACK_PATH) + " --out " + dir.File("small") + " --size 10";
  // A size of 10 is below the program's own size, so the tool must fail.
  EXPECT_NE(system((command + " 2>/dev/null").c_str()), 0);
}

TEST(SamplePackageTest, FormatRoundTripAndDamagedTrailers) {
  std::string program = ReadWholeFile(SAMPLE_SETUP_PATH);
  Settings s;
  s.Set("exit_code", "7");
  s.Set("copydata", "a=b=c");
  std::optional<std::string> package = sample_setup::BuildPackage(program, s, program.size() + 500);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->size(), program.size() + 500);
  // Splits the package back into the program bytes and the settings from its trailer.
  sample_setup::Unpacked unpacked = sample_setup::Unpack(*package);
  EXPECT_EQ(unpacked.settings.Get("exit_code"), "7");
  EXPECT_EQ(unpacked.settings.Get("copydata"), "a=b=c");
  EXPECT_EQ(unpacked.program.size(), program.size());
  // A package of a package keeps one trailer.
  EXPECT_EQ(sample_setup::BuildPackage(*package, s)->size(),
            sample_setup::BuildPackage(program, s)->size());

  // Sizes that point outside the file: no trailer, defaults.
  std::string damaged = *package;
  damaged[damaged.size() - 24] = '\xFF';
  damaged[damaged.size() - 17] = '\x7F';
  // With no valid trailer, Unpack falls back to default settings and treats the whole input as the
  // program.
  EXPECT_EQ(sample_setup::Unpack(damaged).settings.Get("exit_code"), "0");
  EXPECT_EQ(sample_setup::Unpack(damaged).program.size(), damaged.size());

  Settings longVersion;
  longVersion.Set("version", std::string(32, '1'));
  // A 32-character version, a non-ELF input and a size below the program's are each refused.
  EXPECT_FALSE(sample_setup::BuildPackage(program, longVersion));
  EXPECT_FALSE(sample_setup::BuildPackage("not an ELF file", s));
  EXPECT_FALSE(sample_setup::BuildPackage(program, s, 100));
}

}  // namespace
