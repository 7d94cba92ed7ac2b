// WebKitGTK and libproxy are optional: the program links neither, and with either of them made
// unloadable (an empty file bound over the library in a private mount namespace) it starts,
// shows its window, and its log names the module it could not load; without WebKit the licence
// link opens the licence page in the browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "program_under_test.h"
#include "support/temp_dir.h"
#include "xvfb_display.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Output(const std::string& command) {
  TempDir dir;
  RunTool({"sh", "-c", command + " > '" + dir.File("out") + "' 2>&1"});
  return ReadWholeFile(dir.File("out"));
}

// Where the loader finds a library one of our modules needs ("libproxy.so.1" -> its path).
std::string LibraryOf(const std::string& module, const std::string& library) {
  const std::string line = Output("ldd '" + module + "' | grep -F '" + library + " => '");
  const size_t arrow = line.find("=> ");
  if (arrow == std::string::npos) return {};
  const std::string rest = line.substr(arrow + 3);
  return rest.substr(0, rest.find(' '));
}

std::string ModulePath(const char* file) {
  return std::filesystem::path(NUV_PATH).parent_path().string() + "/" + file;
}

TEST(OptionalLibraries, TheProgramNeedsNeitherWebKitNorLibproxy) {
  const std::string needed = Output(std::string("readelf -d '") + NUV_PATH + "' | grep NEEDED");
  ASSERT_TRUE(Contains(needed, "libgtk-3.so.0")) << needed;
  for (const char* optional : {"libwebkit2gtk", "libjavascriptcoregtk", "libsoup", "libproxy"})
    EXPECT_FALSE(Contains(needed, optional)) << optional << "\n" << needed;
  for (const char* module : {"libnuv-webkit.so", "libnuv-proxy.so"})
    EXPECT_TRUE(std::filesystem::exists(ModulePath(module))) << module;
}

class UnloadableLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    for (const char* sub : {"tmp", "lock", "prefix/opt", "prefix/var/lib", "bin"})
      std::filesystem::create_directories(dir_.File(sub));
    WriteWholeFile(dir_.File("empty"), "");
    // The loopback endpoints, and the shipped product without agreement addresses of its own:
    // its licence link shows the licence page (in a view, or without one in the browser).
    std::filesystem::create_directories(dir_.File("res"));
    std::filesystem::copy_file(
        std::string(NUV_SOURCE_DIR) + "/tests/fixtures/loopback/endpoints.xml",
        dir_.File("res/endpoints.xml"));
    std::string product = ReadWholeFile(std::string(NUV_SOURCE_DIR) + "/resources/product.xml");
    for (const std::string tag : {"UserAgreementUrl", "PrivacyAgreementUrl"}) {
      const size_t from = product.find("<" + tag + ">");
      const size_t to = product.find("</" + tag + ">");
      if (from != std::string::npos && to != std::string::npos)
        product.erase(from, to + tag.size() + 3 - from);
    }
    WriteWholeFile(dir_.File("res/product.xml"), product);
    // The desktop's page opener: writes down what it was given.
    WriteScript(dir_.File("bin/xdg-open"), "echo \"$@\" >> '" + dir_.File("opened") + "'\n");
  }

  // Starts the program as root on a fresh display with `library` replaced by an empty file for
  // it alone; true when its window showed. The log is then in Log().
  void RunWithout(const std::string& library, const std::string& picture) {
    ASSERT_FALSE(library.empty());
    XvfbDisplay display(800, 600);
    if (display.Name().empty()) GTEST_SKIP() << display.Error();
    setenv("DISPLAY", display.Name().c_str(), 1);
    const std::vector<std::string> env = {"PATH=" + dir_.File("bin") + ":/usr/bin:/bin",
                                          "DISPLAY=" + display.Name(),
                                          "TMPDIR=" + dir_.File("tmp"),
                                          "HOME=" + dir_.Path(),
                                          "NUV_LOCK_DIR=" + dir_.File("lock"),
                                          "NUV_REGISTRY_DIR=" + dir_.File("registry"),
                                          "NUV_ROOT_PREFIX=" + dir_.File("prefix"),
                                          "NUV_RESOURCE_DIR=" + dir_.File("res"),
                                          "GSETTINGS_BACKEND=memory",
                                          "NO_AT_BRIDGE=1",
                                          "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    ProgramUnderTest program;
    ASSERT_TRUE(program.Start(
        {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
         "mount --bind \"$1\" \"$2\" && exec \"$3\"", "sh", dir_.File("empty"), library, NUV_PATH},
        env, dir_.File("err")));
    EXPECT_TRUE(WindowShown("Capturo", std::chrono::seconds(60))) << program.Err() << Log();
    ScreenPicture(picture);
    shown_ = true;
    // The web engine is loaded (or found missing) with the first web view, which the window
    // makes once it has been painted: the log says so while the program still runs.
    EXPECT_TRUE(WaitUntil([&] { return Contains(Log(), " web views, module ["); },
                          std::chrono::seconds(30)))
        << Log();
    if (clickLicence_) {
      // The licence link of the agreement line (its place on the start page at scale 1).
      EXPECT_EQ(RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Capturo$", "mousemove",
                         "--window", "%1", "414", "342", "click", "1"}),
                0);
      EXPECT_TRUE(WaitUntil([&] { return !ReadWholeFile(dir_.File("opened")).empty(); },
                            std::chrono::seconds(20)))
          << Log();
    }
  }

  std::string Log() const { return ReadWholeFile(dir_.File("tmp/nuv-0/Veltrin/NUV/vtNUV.log")); }

  TempDir dir_;
  bool clickLicence_ = false;  // and then press the licence link
  bool shown_ = false;
};

TEST_F(UnloadableLibraryTest, WithoutWebKitTheWindowShowsAndTheLogSaysWhy) {
  const std::string webkit = LibraryOf(ModulePath("libnuv-webkit.so"), "libwebkit2gtk-4.1.so.0");
  clickLicence_ = true;
  RunWithout(webkit, "without-webkit");
  if (!shown_) return;
  EXPECT_TRUE(WaitUntil([&] { return Contains(Log(), "[WARN] web views, module ["); },
                        std::chrono::seconds(20)));
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "libnuv-webkit.so] not loaded (" + webkit + ": ")) << log;
  EXPECT_TRUE(Contains(log, "the banner stays hidden and the agreement pages open in the browser"))
      << log;
  // No view to show the licence in: the browser shows it.
  const std::string opened = ReadWholeFile(dir_.File("opened"));
  EXPECT_TRUE(Contains(opened, "#license\n")) << opened;
}

TEST_F(UnloadableLibraryTest, WithoutLibproxyTheWindowShowsAndTheProxyComesFromTheVariables) {
  const std::string libproxy = LibraryOf(ModulePath("libnuv-proxy.so"), "libproxy.so.1");
  RunWithout(libproxy, "without-libproxy");
  if (!shown_) return;
  // The first request of the run (the runtime configuration) asks for the automatic proxy.
  EXPECT_TRUE(WaitUntil([&] { return Contains(Log(), "[WARN] proxy, module ["); },
                        std::chrono::seconds(30)))
      << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "libnuv-proxy.so] not loaded (" + libproxy + ": ")) << log;
  EXPECT_TRUE(Contains(log, "[INFO] web views, module [")) << log;
}

}  // namespace
