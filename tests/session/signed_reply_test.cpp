// The runtime reply under pinned keys, fetched from the platform server stand-in: a reply signed
// by a pinned key is used; a missing, foreign, broken or expired signature makes it a reply that
// could not be read (the local configuration stays in force), with a log line and the analytics
// property "serverxmlsign" saying why. With no key pinned the reply is used as before and its
// SHA-256 digests are ignored.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analytics/common_properties.h"
#include "platform/registry.h"
#include "reply_signer.h"
#include "session/nuv_mgr.h"
#include "session/session_env.h"
#include "testbed/platform_side.h"
#include "testbed/testbed.h"
#include "xml/utf.h"

namespace {

// The same product id keys the served reply and signature and the manager's ProductID.
constexpr const char* kProduct = "4321";
// 64 hex characters, the length of a SHA-256 digest in hex.
const std::string kSha(64, 'a');

// The extra text goes first inside <downloader>, where the expiry cases put <expires>; the single
// bind item becomes the one dependent checked below.
std::string Reply(const std::string& downloaderExtra = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<vtrp><downloader>" + downloaderExtra +
         "<runtime><name>Server Name</name><download_url_x64>http://127.0.0.1:9/p.run"
         "</download_url_x64><md5_64>M64</md5_64><sha256_64>" + kSha +
         "</sha256_64></runtime><bind><item><ProductID>500</ProductID><Url_Down>u</Url_Down>"
         "<sha256>" +
         kSha + "</sha256></item></bind></downloader></vtrp>\r\n";
}

class SignedReplyTest : public SessionEnvTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first so the sandbox, log and environment exist before the server
    // starts.
    SessionEnvTest::SetUp();
    server_.AddSide(platform_);
    ASSERT_TRUE(server_.Start());
    // Forced to true so the 64-bit fields (download_url_x64, md5_64, sha256_64) are the ones read;
    // TearDown clears the override.
    platform::OverrideIsWow64ForTest(true);
    // The keys are generated as members; a failed generation would make every case meaningless.
    ASSERT_TRUE(key1_ && key2_ && stranger_);
  }
  void TearDown() override {
    platform::OverrideIsWow64ForTest(std::nullopt);
    SessionEnvTest::TearDown();
  }

  void Pin(const std::string& keys) {
    // Rewritten before every case through the resource overlay; an empty string pins no key, the
    // unsigned case.
    UseResource("reply_keys.xml", "<ReplyKeys>" + keys + "</ReplyKeys>");
  }
  std::string Sign(const reply_signer::KeyPtr& key, const std::string& id, const std::string& b) {
    return reply_signer::SignatureLine(key.get(), id, b);
  }

  testbed::Server server_;
  std::shared_ptr<testbed::PlatformSide> platform_ = std::make_shared<testbed::PlatformSide>();
  reply_signer::KeyPtr key1_ = reply_signer::GenerateKey();
  reply_signer::KeyPtr key2_ = reply_signer::GenerateKey();
  reply_signer::KeyPtr stranger_ = reply_signer::GenerateKey();
};

TEST_F(SignedReplyTest, PinnedKeysDecideWhetherTheReplyIsUsed) {
  const std::string both = reply_signer::PinnedKeyElement(key1_.get(), "k1") +
                           reply_signer::PinnedKeyElement(key2_.get(), "k2");
  const std::string good = Reply();
  std::string changed = good;
  // Lower-cases the S of "Server Name", so a signature over good no longer matches the served
  // body.
  changed[changed.find("Server Name")] = 's';
  const std::string expired = Reply("<expires>2000-01-01T00:00:00Z</expires>");
  const std::string later = Reply("<expires>2999-01-01T00:00:00Z</expires>");
  const std::string badExpiry = Reply("<expires>tomorrow</expires>");
  struct Case {
    const char* what;
    std::string pinned;     // <Key> elements
    std::string reply;      // served
    std::string signature;  // served at .sig; empty: 404
    const char* state;      // "serverxmlsign"; "" none
    bool used;
  } cases[] = {
      {"pinned key, good signature", both, good, Sign(key1_, "k1", good), "verified", true},
      {"second pinned key", both, good, Sign(key2_, "k2", good), "verified", true},
      {"missing signature", both, good, "", "missing", false},
      {"wrong key under a pinned id", both, good, Sign(stranger_, "k1", good), "bad signature",
       false},
      {"key not pinned", both, good, Sign(stranger_, "old", good), "unknown key", false},
      {"a byte of the reply changed", both, changed, Sign(key1_, "k1", good), "bad signature",
       false},
      {"unreadable signature", both, good, "ed25519 k1 short\n", "unreadable", false},
      {"expired", both, expired, Sign(key1_, "k1", expired), "expired", false},
      {"unreadable expiry", both, badExpiry, Sign(key1_, "k1", badExpiry), "bad expiry", false},
      {"not yet expired", both, later, Sign(key2_, "k2", later), "verified", true},
      {"only the second key pinned", reply_signer::PinnedKeyElement(key2_.get(), "k2"), good,
       Sign(key1_, "k1", good), "unknown key", false},
      {"no key pinned: as before, unsigned", "", good, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pin(c.pinned);
    platform_->SetRuntimeXml(kProduct, c.reply);
    platform_->SetRuntimeSignature(kProduct, c.signature);
    // Cleared before each case so a value left by the previous case cannot satisfy this one.
    analytics::GetCommonProperties().SetText("serverxmlsign", "");
    // No line is expected without a state; a used reply logs the key id, which is k1 or k2, so
    // only the prefix is matched; a refusal names its state.
    const std::string line =
        !*c.state ? std::string()
        : c.used  ? std::string("[INFO] LoadServerXml, reply signed, key=[k")
                 : std::string("[WARN] LoadServerXml, reply refused, signature=[") + c.state + "].";
    // The log grows across cases, so counts are taken before and compared after.
    const int before = line.empty() ? 0 : CountLogged(line);
    const int beforeAny = CountLogged("LoadServerXml, reply ");

    NuvMgr mgr;
    mgr.ProductBrand = u"NuvBrand";
    mgr.ProductID = Utf8ToWide(kProduct);
    mgr.ProductName = u"Local Name";
    mgr.ServerHost = Utf8ToWide(server_.BaseUrl() + "/");
    // Returns true in every case, refusals included; a refusal shows only in the property, the log
    // and the effective values.
    EXPECT_TRUE(mgr.LoadServerXml());

    EXPECT_EQ(analytics::GetCommonProperties().Get("serverxmlsign"), c.state);
    EXPECT_EQ(mgr.EffectiveProductName(), c.used ? u"Server Name" : u"Local Name");
    EXPECT_EQ(mgr.dependents.size(), c.used ? 1u : 0u);
    // A refused reply leaves the main package to the local configuration, digests and all.
    EXPECT_EQ(mgr.EffectiveMainPackage(true).md5, c.used ? u"M64" : u"");
    // SHA-256 digests count only from a signed reply.
    const bool signedUse = c.used && !c.pinned.empty();
    EXPECT_EQ(mgr.EffectiveMainPackage(true).sha256, signedUse ? Utf8ToWide(kSha) : u"");
    if (c.used) {
      EXPECT_EQ(mgr.dependents[0].sha256, signedUse ? Utf8ToWide(kSha) : u"");
    }
    if (!line.empty()) {
      EXPECT_EQ(CountLogged(line) - before, 1);
    }
    // Each signed or refused case adds exactly one "LoadServerXml, reply" line; the unsigned case
    // adds none.
    EXPECT_EQ(CountLogged("LoadServerXml, reply ") - beforeAny, line.empty() ? 0 : 1);
  }
}

}  // namespace
