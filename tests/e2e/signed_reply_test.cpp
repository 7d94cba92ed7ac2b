// Whole runs with the maker's reply key pinned: a signed reply's SHA-256 decides whether the
// package runs, a reply without its signature counts as unreadable, and with no key pinned the
// run goes as it always did.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_run.h"
#include "reply_signer.h"
#include "testbed/pattern.h"

namespace {

constexpr const char* kPid = "30031";
constexpr const char* kPackage = "capturo-30031.run";

struct SignedRun {
  const char* name;
  bool pinned;
  bool signedReply;
  bool rightSha256;
  bool installed;
  const char* logLine;  // a line the run must have logged
};

class SignedReplyRunTest : public E2eRunTest, public ::testing::WithParamInterface<SignedRun> {};

TEST_P(SignedReplyRunTest, TheSignedDigestDecidesWhetherThePackageRuns) {
  const SignedRun& c = GetParam();
  const std::string url = ServePackage(kPackage, SetupSettings("Capturo"));
  const testbed::PackageInfo info = Served(kPackage);
  std::string sha256 = testbed::Sha256Hex(ReadWholeFile(Root() + "packages/" + kPackage));
  if (!c.rightSha256) sha256[0] = sha256[0] == 'f' ? 'e' : 'f';
  ServeRuntime(kPid, "<version>2.0.0.0</version><download_url_x64>" + url +
                         "</download_url_x64><md5_64>" + info.md5 + "</md5_64><sha256_64>" +
                         sha256 + "</sha256_64>");
  UseProduct({kPid, url, {}});
  const auto key = reply_signer::GenerateKey();
  ASSERT_TRUE(key);
  if (c.pinned)
    UseResource(
        "reply_keys.xml",
        "<ReplyKeys>" + reply_signer::PinnedKeyElement(key.get(), "maker") + "</ReplyKeys>");
  if (c.signedReply)
    Cloud().platform->SetRuntimeSignature(
        kPid, reply_signer::SignatureLine(key.get(), "maker", RuntimeReply(kPid)));

  TestWindow window;
  NuvMgr mgr;
  const RunOutcome outcome = Run(mgr, window);
  ASSERT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.installed, c.installed);
  EXPECT_EQ(std::filesystem::exists(InstallFolder() + "Veltrin/Capturo/Capturo"), c.installed);
  EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SignedReplyRunTest,
    ::testing::Values(
        SignedRun{"SignedAndMatching", true, true, true, true, "[INFO] multi, check sha256 ok."},
        // The MD5 matches; the signed SHA-256 does not: the package never runs.
        SignedRun{"SignedSha256Mismatch", true, true, false, false,
                  "[ERROR] multi, check sha256 failed!"},
        // Refused like an unreadable reply: the local address, with no digest, over plain HTTP.
        SignedRun{"SignatureMissing", true, false, true, false,
                  "[WARN] LoadServerXml, reply refused, signature=[missing]."},
        // No key pinned: the reply's SHA-256 is not read, the MD5 alone decides, as before.
        SignedRun{"NoKeyPinned", false, false, false, true, "[INFO] multi, check md5 ok."}),
    [](const ::testing::TestParamInfo<SignedRun>& info) { return std::string(info.param.name); });

}  // namespace
