// The program's modules are loaded only from a folder, and as files, that no other account can
// change, and only when they were built for this program.
#include "platform/os/own_module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// True when part occurs anywhere in text; each case checks only a fragment of the load's problem
// message, not all of it.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(OwnModule, OnlyAModuleNoOtherAccountCanChangeIsLoaded) {
  // Skipped unless root, since other_user::Give hands folders and files to another account.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another account";
  TempDir dir;
  // Set to 0755 so the other account can reach what is handed to it inside.
  chmod(dir.Path().c_str(), 0755);
  // folder/libnuv-proxy.so, a copy of the real module, for each case to spoil.
  auto folderWithModule = [&](const std::string& name) {
    // Each call makes a fresh folder, so no case spoils another's module; 0755 and 0644 leave the
    // folder and file writable by their owner alone.
    const std::string folder = dir.File(name);
    fs::create_directories(folder);
    chmod(folder.c_str(), 0755);
    fs::copy_file(PROXY_MODULE, folder + "/libnuv-proxy.so");
    chmod((folder + "/libnuv-proxy.so").c_str(), 0644);
    return folder;
  };

  // The last argument is an owner trusted besides root: with 0, the cases below show a folder or
  // file of uid 65534 is refused.
  const nuv::os::OwnModule good =
      nuv::os::LoadModuleFrom(folderWithModule("good"), "libnuv-proxy.so", 0);
  EXPECT_NE(good.handle, nullptr) << good.problem;
  // The handle must also yield the module's exported symbol, so a real load happened.
  EXPECT_NE(nuv::os::OwnModuleSymbol(good, "nuv_proxy_get"), nullptr);

  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> spoil;
    const char* problem;
  };
  // Each case breaks one condition on its own copy, and its problem text must appear in what the
  // load reports.
  const Case cases[] = {
      {"folder open to all", [](const std::string& f) { chmod(f.c_str(), 0777); },
       "folder writable by group or others"},
      {"folder of another account", [](const std::string& f) { other_user::Give(f); },
       "folder owned by uid 65534"},
      {"file writable by the group",
       [](const std::string& f) { chmod((f + "/libnuv-proxy.so").c_str(), 0664); },
       "writable by group or others"},
      {"file of another account",
       [](const std::string& f) { other_user::Give(f + "/libnuv-proxy.so"); },
       "owned by uid 65534"},
      {"a link to a good module",
       [&](const std::string& f) {
         // The copy goes first so the link can take its name; the link points at the good module,
         // so only its being a link is refused.
         fs::remove(f + "/libnuv-proxy.so");
         other_user::PlantLink(f + "/libnuv-proxy.so", dir.File("good/libnuv-proxy.so"));
       },
       "a symbolic link"},
      {"not a shared object",
       [](const std::string& f) { WriteWholeFile(f + "/libnuv-proxy.so", ""); }, "file too short"},
      {"built for another program",
       [](const std::string& f) {
         // The expected problem quotes this module's interface string back.
         fs::remove(f + "/libnuv-proxy.so");
         fs::copy_file(OTHER_ABI_MODULE, f + "/libnuv-proxy.so");
       },
       "built for another program (nuv-module-0 another build)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = folderWithModule(std::string("case-") + c.name);
    c.spoil(folder);
    const nuv::os::OwnModule module = nuv::os::LoadModuleFrom(folder, "libnuv-proxy.so", 0);
    EXPECT_EQ(module.handle, nullptr);
    EXPECT_TRUE(Contains(module.problem, c.problem)) << module.problem;
  }

  // The program file's owner is trusted with its modules as with the program itself.
  const std::string users = folderWithModule("users");
  // Folder and file both belong to the other account, and the load passes only because that uid is
  // given as the trusted owner.
  other_user::Give(users);
  other_user::Give(users + "/libnuv-proxy.so");
  EXPECT_NE(nuv::os::LoadModuleFrom(users, "libnuv-proxy.so", other_user::kUid).handle, nullptr);
}

}  // namespace
