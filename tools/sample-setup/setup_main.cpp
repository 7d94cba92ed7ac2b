// A stand-in for a product's setup program: takes the downloader's installer switches, installs a
// product program and data into /DIR=, writes the product's registry record, reports progress
// and one text to the downloader's window, and exits with the code its package chose. The same
// program, copied into the install folder with role=product, is the installed product.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/registry_store.h"
#include "platform/os/window_socket.h"
#include "tools/sample-setup/package_format.h"
#include "tools/sample-setup/setup_switches.h"
#include "xml/utf.h"

// The version this program reports; packages rewrite it (package_format.h).
extern "C" __attribute__((section(".nuv_version"), used, aligned(1)))
const char nuv_sample_setup_version[sample_setup::kVersionSectionSize] = "1.0.0.0";

namespace {

using sample_setup::Settings;

// Formats the current local time with strftime into a 64-byte buffer. localtime_r fills a local tm
// instead of a shared static one.
std::string Now(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

// Appends timestamped lines to the log path from the switches. With an empty path or a failed
// open, every Line call does nothing, so setup runs the same way without a log.
class SetupLog {
 public:
  explicit SetupLog(const std::string& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
  }
  ~SetupLog() {
    if (file_) std::fclose(file_);
  }
  bool Open() const { return file_ != nullptr; }
  void Line(const std::string& text) {
    if (!file_) return;
    std::fprintf(file_, "%s   %s\n", Now("%Y-%m-%d %H:%M:%S").c_str(), text.c_str());
    // Each line is flushed, so the log stays complete even if the process is killed while it
    // hangs.
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};

// The program part of our own file (without padding and settings) and the settings.
bool ReadSelf(std::string* program, Settings* settings) {
  // Reads its own executable in three steps: first the trailer, then the settings text at
  // programSize + paddingSize, then only the program bytes. The padding is never loaded.
  std::string self = nuv::os::ModulePath();
  int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  off_t size = lseek(fd, 0, SEEK_END);
  // An empty file, or a failed lseek returning -1, makes ok false.
  bool ok = size > 0;
  uint64_t programSize = static_cast<uint64_t>(size);
  // For a file shorter than a trailer or without a valid one, programSize stays the whole file and
  // settings is left untouched.
  if (ok && static_cast<uint64_t>(size) >= sample_setup::kTrailerSize) {
    std::string last(sample_setup::kTrailerSize, '\0');
    ok = pread(fd, last.data(), last.size(), size - static_cast<off_t>(last.size())) ==
         static_cast<ssize_t>(last.size());
    if (std::optional<sample_setup::TrailerInfo> info =
            ok ? sample_setup::ParseTrailer(last, static_cast<uint64_t>(size)) : std::nullopt) {
      programSize = info->ProgramSize(static_cast<uint64_t>(size));
      std::string text(info->settingsSize, '\0');
      ok = pread(fd, text.data(), text.size(),
                 static_cast<off_t>(programSize + info->paddingSize)) ==
           static_cast<ssize_t>(text.size());
      *settings = Settings::Parse(text);
    }
  }
  // program may be null, in which case only the settings are read.
  if (ok && program) {
    program->assign(programSize, '\0');
    ok = pread(fd, program->data(), programSize, 0) == static_cast<ssize_t>(programSize);
  }
  close(fd);
  return ok;
}

// The installed product role. It appends one line with the uid, the working folder and the
// arguments joined by '|' to start_record, or to "<own path>.started" when that is unset. It
// returns 1 when the file cannot be opened or the line is not fully written.
int RunProduct(const Settings& settings, int argc, char** argv) {
  std::string record = settings.Get("start_record");
  if (record.empty()) record = nuv::os::ModulePath() + ".started";
  char cwd[4096] = "";
  // A failed getcwd leaves cwd empty instead of undefined.
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  std::string line = "uid=" + std::to_string(getuid()) + " cwd=" + cwd + " args=";
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? "|" : "") + argv[i];
  line += "\n";
  // O_APPEND with O_CREAT makes each start add one line to the same file.
  int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return ok ? 0 : 1;
}

// Creates dir/data (dir already ends in '/'), then writes the product program, a payload file and
// the argument list. Any failure is logged and returns false, and RunSetup then turns a zero exit
// code into 1.
bool InstallFiles(const std::string& program, const Settings& settings, const std::string& dir,
                  const std::vector<std::string>& args, SetupLog& log) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "data", ec);
  if (ec) {
    log.Line("Cannot create the folder " + dir + ": " + ec.message());
    return false;
  }
  // The installed copy is this same program rebuilt with role=product, so running it goes to
  // RunProduct. BuildPackage without totalSize adds no padding.
  Settings product = settings;
  product.Set("role", "product");
  std::optional<std::string> exe = sample_setup::BuildPackage(program, product);
  std::string exePath = dir + settings.Get("exe");
  int64_t payload = settings.GetNumber("payload_bytes");
  // A negative payload_bytes gives an empty file. The content repeats a to z, so 4096 bytes are
  // 157 full alphabets plus 14 letters.
  std::string data(static_cast<size_t>(payload < 0 ? 0 : payload), '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  std::string argList;
  for (const std::string& a : args) argList += a + "\n";
  // The files are written in this order and the chain stops at the first failure. A failed
  // BuildPackage counts as a write failure.
  if (!exe || !nuv::os::WriteFileWithMode(exePath, *exe, 0755) ||
      !nuv::os::WriteFileWithMode(dir + "data/payload.bin", data, 0644) ||
      !nuv::os::WriteFileWithMode(dir + "setup-args.txt", argList, 0644)) {
    log.Line("Cannot write the files into " + dir);
    return false;
  }
  log.Line("Installed " + exePath);
  return true;
}

bool WriteRegistryRecord(const Settings& settings, uint32_t pid, const std::string& dir,
                         SetupLog& log) {
  using nuv::os::Hive;
  using nuv::os::RegValue;
  using nuv::os::View;
  // Creates the key under the local-machine hive and sets five values; && stops at the first
  // failing call, and one log line reports the outcome.
  nuv::os::RegistryStore store;
  std::u16string key =
      Utf8ToWide("Software\\" + settings.Get("brand") + "\\" + settings.Get("product"));
  bool ok = store.CreateKey(Hive::LocalMachine, View::Default, key) &&
            store.SetValue(Hive::LocalMachine, View::Default, key, u"PID", RegValue::Dword(pid)) &&
            store.SetValue(Hive::LocalMachine, View::Default, key, u"InstallInfo",
                           RegValue::Sz(Utf8ToWide(Now("%Y-%m-%d %H:%M:%S")))) &&
            store.SetValue(Hive::LocalMachine, View::Default, key, u"Version",
                           RegValue::Sz(Utf8ToWide(settings.Get("version")))) &&
            store.SetValue(Hive::LocalMachine, View::Default, key, u"InstallName",
                           RegValue::Sz(Utf8ToWide(dir + settings.Get("exe")))) &&
            store.SetValue(Hive::LocalMachine, View::Default, key, u"InstallPath",
                           RegValue::Sz(Utf8ToWide(dir)));
  log.Line(ok ? "Registry record written" : "Cannot write the registry record");
  return ok;
}

// Posts percent values to the window named by the window switch, then applies the hang_at and
// step_ms settings after each report.
class Progress {
 public:
  Progress(const std::string& windowText, const Settings& settings, SetupLog& log)
      : window_(sample_setup::ParseWindowHandle(windowText)),
        windowText_(windowText),
        hangAt_(settings.GetNumber("hang_at")),
        stepMs_(settings.GetNumber("step_ms")),
        log_(log) {}

  void Report(int64_t percent) {
    // A zero handle, from a missing or unparsable window switch, skips posting; a failed post is
    // only logged.
    if (window_ && !nuv::os::PostWindowMessage(window_, nuv::os::kMsgInstallerProgress,
                                               static_cast<uint64_t>(percent))) {
      log_.Line("Window " + windowText_ + " did not take progress " + std::to_string(percent));
    }
    // The default hang_at of -1 never hangs. Otherwise the first report at or past that percent
    // blocks for an hour, so hang_at 37 with step 5 hangs at 40.
    if (hangAt_ >= 0 && percent >= hangAt_) {
      log_.Line("Hanging at " + std::to_string(percent));
      auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
      while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
    if (stepMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs_));
  }

 private:
  uint32_t window_;
  std::string windowText_;
  int64_t hangAt_;
  int64_t stepMs_;
  SetupLog& log_;
};

// Order of work: parse the switches and log them, choose pid, folder and exit code, report 0,
// install, report the steps in between, write the registry record only while the exit code is
// still 0, report 100, send the text, then return the code.
int RunSetup(const std::string& program, const Settings& settings,
             const std::vector<std::string>& args) {
  sample_setup::Switches sw = sample_setup::ParseSwitches(args);
  SetupLog log(sw.log);
  log.Line("Sample setup " + settings.Get("product") + " " + settings.Get("version") + " started");
  for (const std::string& a : args) log.Line("Switch: " + a);
  if (!sw.hostInfoPath.empty()) {
    std::optional<std::string> info = nuv::os::ReadFile(sw.hostInfoPath);
    log.Line(info ? "Host info: " + WideToUtf8(Utf16LeBytesToWide(*info))
                  : "Host info file missing: " + sw.hostInfoPath);
  }
  uint32_t pid = static_cast<uint32_t>(settings.GetNumber("pid"));
  // A settings pid of 0 defers to the PID switch; a non-numeric switch gives 0.
  if (pid == 0) pid = static_cast<uint32_t>(std::strtoul(sw.pid.c_str(), nullptr, 10));
  // The dir switch wins over the install-path switch, and both fall back to the program-files
  // folder plus brand/product.
  std::string dir = !sw.dir.empty() ? sw.dir : sw.installPath;
  if (dir.empty()) {
    dir = nuv::os::ProgramFilesFolder() + settings.Get("brand") + "/" + settings.Get("product");
  }
  // The trailing '/' lets later code join the folder and file names by plain concatenation.
  if (dir.back() != '/') dir += '/';
  int exitCode = static_cast<int>(settings.GetNumber("exit_code"));
  // Once the marker file exists, later runs keep the configured exit code.
  if (const std::string marker = settings.Get("fail_once_marker");
      !marker.empty() && !std::filesystem::exists(marker)) {
    std::ofstream(marker) << "failed once\n";
    log.Line("First run: failing on purpose");
    exitCode = 3;
  }
  int64_t step = settings.GetNumber("progress_step");
  // Out-of-range steps fall back to 100, which leaves only the reports 0 and 100. Step 5 gives 0,
  // 5, ..., 95, 100.
  if (step <= 0 || step > 100) step = 100;

  Progress progress(sw.window, settings, log);
  progress.Report(0);
  bool installed = InstallFiles(program, settings, dir, args, log);
  // A failed install only replaces a zero exit code; a non-zero code chosen by the package is
  // kept.
  if (!installed && exitCode == 0) exitCode = 1;
  for (int64_t p = step; p < 100; p += step) progress.Report(p);
  if (exitCode == 0 && !WriteRegistryRecord(settings, pid, dir, log)) exitCode = 1;
  progress.Report(100);
  uint32_t window = sample_setup::ParseWindowHandle(sw.window);
  if (window && !nuv::os::SendCopyData(
                    window, 0, WideToUtf16LeBytes(Utf8ToWide(settings.Get("copydata")) + u'\0'))) {
    log.Line("Window did not take the text");
  }
  log.Line("Exit code " + std::to_string(exitCode));
  return exitCode;
}

}  // namespace

// Exits 1 when its own file cannot be read; otherwise the role setting picks product behaviour or
// setup.
int main(int argc, char** argv) {
  std::string program;
  Settings settings;
  if (!ReadSelf(&program, &settings)) return 1;
  if (settings.Get("role") == "product") return RunProduct(settings, argc, argv);
  return RunSetup(program, settings, std::vector<std::string>(argv + 1, argv + argc));
}
