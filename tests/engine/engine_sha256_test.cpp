// A task that names a SHA-256 besides its MD5: the package is accepted only when both match, the
// "matched" notification comes only then, and a SHA-256 alone is checked as well.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/file_digest.h"
#include "engine_fixture.h"
#include "testbed/pattern.h"

using namespace enginetest;
using std::chrono::seconds;

TEST_F(EngineTest, Sha256IsCheckedBesideTheMd5) {
  testbed::Server server;
  ASSERT_TRUE(server.Start());
  const int64_t size = 3 * 1024 * 1024 + 77;
  const auto info = server.Packages().AddGenerated("/s/pkg.bin", size);
  const std::string sha256 =
      testbed::Sha256Hex(testbed::PatternBytes(info.seed, 0, static_cast<size_t>(size)));
  std::string wrongSha256 = sha256;
  wrongSha256[10] = wrongSha256[10] == '0' ? '1' : '0';
  const std::string head = "prep start name size ";

  struct Case {
    const char* what;
    std::string md5, sha256;
    int result;
    std::string events;
    bool completeTemp = false;  // a kill before the rename left the whole package unnamed
  } cases[] = {
      {"both match", info.md5, sha256, 0, head + "params try:0 md5 match end:0:0 ok"},
      // The MD5 matches and is reported; the SHA-256 does not, so nothing is accepted.
      {"sha256 differs, md5 matches", info.md5, wrongSha256, 11,
       head + Attempts(0, 10, 11, true) + " fail:11"},
      {"only a sha256, lower-case", "", sha256, 0, head + "params try:0 match end:0:0 ok"},
      {"complete temporary file, both match", info.md5, sha256, 0, head + "ok", true},
      {"complete temporary file, sha256 differs", info.md5, wrongSha256, 11,
       head + Attempts(0, 10, 11, true) + " fail:11", true},
  };
  int id = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_.File(std::to_string(id));
    std::filesystem::create_directories(folder);
    if (c.completeTemp)
      WriteAll(folder + "/pkg.bin.~P2S", testbed::PatternBytes(info.seed, 0, static_cast<size_t>(size)));
    const std::u16string url = Wide(server.Url("/s/pkg.bin"));
    ASSERT_EQ(
        Manager().AddTask(url.c_str(), Wide(folder), u"0", id, u"", Wide(c.md5), 0, Wide(c.sha256)),
        id);
    ASSERT_TRUE(recorder_.WaitFinished(id, seconds(120)));
    EXPECT_EQ(recorder_.Result(id), c.result);
    EXPECT_EQ(recorder_.Joined(id), c.events);
    EXPECT_EQ(std::filesystem::exists(folder + "/pkg.bin"), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(ns_NUK::FileDigest(folder + "/pkg.bin", ns_NUK::DigestKind::kSha256),
                Upper(sha256));
    }
    ++id;
  }
}
