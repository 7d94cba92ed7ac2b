// The pieces of a signed reply: the signature document, its address, the expiry text and the
// pinned key table.
#include "session/reply_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reply_signer.h"
#include "session/reply_keys.h"

namespace {

// With the "==" that Line appends, the text is 88 characters, the full Base64 length of 64 bytes:
// 21 whole groups of three bytes plus one byte make 22 groups of four digits, and the last group
// ends in two padding signs.
const std::string kSig64(86, 'A');  // Base64 digits of 64 zero bytes, without the padding

// Builds one accepted line: algorithm, key id and Base64 signature joined by single spaces. The
// default signature decodes to 64 zero bytes.
std::string Line(const std::string& id, const std::string& base64 = kSig64 + "==") {
  return "ed25519 " + id + " " + base64;
}

// A document holds one to four such lines, each ended by LF or CR LF, with the last allowed to
// have no ending. Any of these refuses the whole document: a blank line, another algorithm, an
// empty key id, a key id with a slash or longer than 64 characters, a signature that does not
// decode to exactly 64 bytes with its padding, an extra space, or text longer than
// kMaxSignatureDocumentBytes.
TEST(SignatureDocument, Forms) {
  struct Case {
    const char* what;
    std::string text;
    size_t lines;  // 0: refused
  } cases[] = {
      {"one line, LF", Line("maker-2026") + "\n", 1},
      {"one line, no end", Line("k"), 1},
      {"CR LF", Line("k") + "\r\n" + Line("k2") + "\r\n", 2},
      {"four lines", Line("a") + "\n" + Line("b") + "\n" + Line("c") + "\n" + Line("d") + "\n", 4},
      {"five lines",
       Line("a") + "\n" + Line("b") + "\n" + Line("c") + "\n" + Line("d") + "\n" + Line("e") + "\n",
       0},
      {"empty", "", 0},
      {"blank line after", Line("k") + "\n\n", 0},
      {"another algorithm", "ecdsa k " + kSig64 + "==", 0},
      {"no key id", "ed25519  " + kSig64 + "==", 0},
      {"key id with a slash", Line("a/b"), 0},
      {"key id of 65 characters", Line(std::string(65, 'k')), 0},
      {"key id of 64 characters", Line(std::string(64, 'k')), 1},
      {"signature cut short", Line("k", kSig64.substr(4) + "=="), 0},
      {"signature without padding", Line("k", kSig64 + "AA"), 0},
      {"signature with a foreign character", Line("k", "*" + kSig64.substr(1) + "=="), 0},
      {"trailing space", Line("k") + " ", 0},
      {"two spaces", "ed25519 k  " + kSig64 + "==", 0},
      {"oversized", Line("k") + "\n" + std::string(kMaxSignatureDocumentBytes, 'x'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SignatureLine> lines;
    // The return value alone says whether the document was accepted; lines is inspected only when
    // it was.
    EXPECT_EQ(ParseSignatureDocument(c.text, lines), c.lines > 0);
    if (c.lines > 0) {
      ASSERT_EQ(lines.size(), c.lines);
      // Only the first line's signature is checked, after decoding from Base64 to its 64 raw
      // bytes.
      EXPECT_EQ(lines[0].signature, std::string(64, '\0'));
    }
  }
}

// The signature sits beside the reply: ".sig" is appended to the path, and any query string stays
// after it unchanged.
TEST(SignatureDocument, AddressIsTheReplysPathPlusSig) {
  EXPECT_EQ(SignatureUrl(u"https://cdn.example/p/xml/a1_c2.xml"),
            u"https://cdn.example/p/xml/a1_c2.xml.sig");
  EXPECT_EQ(
      SignatureUrl(u"https://p.example/rest/v2/downloader/runtime/?client_sign=x&product_id=7"),
      u"https://p.example/rest/v2/downloader/runtime/.sig?client_sign=x&product_id=7");
}

// Expiry is a UTC time in exactly the form YYYY-MM-DDTHH:MM:SSZ, turned into Unix seconds. For
// 2027-03-01T12:30:00Z: 57 years with 14 leap days, plus January and February, give 20878 days;
// times 86400, plus 45000 seconds, that is 1803904200.
TEST(SignatureDocument, ExpiryTimes) {
  int64_t t = 0;
  ASSERT_TRUE(ParseExpiry("1970-01-02T00:00:01Z", t));
  EXPECT_EQ(t, 86401);
  ASSERT_TRUE(ParseExpiry("2027-03-01T12:30:00Z", t));
  EXPECT_EQ(t, 1803904200);
  // Refused: a missing time or Z, a space in place of T, an impossible day, month or hour, any
  // time before 1970, a sign in the year, and bare seconds.
  for (const char* bad : {"", "2027-03-01", "2027-03-01T12:30:00", "2027-03-01 12:30:00Z",
                          "2027-02-30T00:00:00Z", "2027-13-01T00:00:00Z", "1969-12-31T23:59:59Z",
                          "2027-03-01T24:00:00Z", "+027-03-01T12:30:00Z", "1803904200"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseExpiry(bad, t));
  }
}

TEST(ReplyKeyTable, WhatPins) {
  const auto key = reply_signer::GenerateKey();
  ASSERT_TRUE(key);
  const std::string pin = reply_signer::PinnedKeyElement(key.get(), "k1");
  const auto table = [](const std::string& inner) {
    return "<ReplyKeys>" + inner + "</ReplyKeys>";
  };

  // An absent or empty table leaves pinned false.
  EXPECT_FALSE(ParseReplyKeys("").pinned);
  EXPECT_FALSE(ParseReplyKeys(table("")).pinned);

  ReplyKeys one = ParseReplyKeys(table(pin));
  EXPECT_TRUE(one.pinned);
  ASSERT_EQ(one.keys.size(), 1u);
  EXPECT_EQ(one.keys[0].id, "k1");
  // Each Key element yields its Id text and the public key in DER form.
  EXPECT_FALSE(one.keys[0].publicKeyDer.empty());

  // At most two keys; a third is ignored.
  EXPECT_EQ(ParseReplyKeys(table(pin + pin + pin)).keys.size(), kMaxReplyKeys);

  // A key that is no Ed25519 key, or a table that cannot be read, still pins: nothing passes.
  ReplyKeys broken = ParseReplyKeys(table("<Key><Id>k1</Id><PublicKey>AAAA</PublicKey></Key>"));
  EXPECT_TRUE(broken.pinned);
  ASSERT_EQ(broken.keys.size(), 1u);
  EXPECT_TRUE(broken.keys[0].publicKeyDer.empty());
  // Even a table cut off inside an element counts as pinned.
  EXPECT_TRUE(ParseReplyKeys("<ReplyKeys><Key>").pinned);
}

// Lines whose id is not pinned are passed over, so a later pinned line can still verify. A pinned
// id whose key does not match the bytes gives kBadSignature. Only a document whose ids are all
// unknown gives kUnknownKey.
TEST(ReplyKeyTable, SignatureChecks) {
  const auto key1 = reply_signer::GenerateKey();
  const auto key2 = reply_signer::GenerateKey();
  const auto stranger = reply_signer::GenerateKey();
  const ReplyKeys keys =
      ParseReplyKeys("<ReplyKeys>" + reply_signer::PinnedKeyElement(key1.get(), "k1") +
                     reply_signer::PinnedKeyElement(key2.get(), "k2") + "</ReplyKeys>");
  // The signed bytes include the trailing CR LF, so any change, even one appended space, breaks
  // the signature.
  const std::string reply = "<vtrp><downloader/></vtrp>\r\n";
  struct Case {
    const char* what;
    std::string document;
    SignatureVerdict verdict;
    std::string keyId;
  } cases[] = {
      {"first key", reply_signer::SignatureLine(key1.get(), "k1", reply),
       SignatureVerdict::kVerified, "k1"},
      {"second key", reply_signer::SignatureLine(key2.get(), "k2", reply),
       SignatureVerdict::kVerified, "k2"},
      {"an unknown key first, then a pinned one",
       reply_signer::SignatureLine(stranger.get(), "old", reply) +
           reply_signer::SignatureLine(key2.get(), "k2", reply),
       SignatureVerdict::kVerified, "k2"},
      {"a stranger under a pinned id", reply_signer::SignatureLine(stranger.get(), "k1", reply),
       SignatureVerdict::kBadSignature, ""},
      {"pinned key, id of the other", reply_signer::SignatureLine(key1.get(), "k2", reply),
       SignatureVerdict::kBadSignature, ""},
      {"other bytes", reply_signer::SignatureLine(key1.get(), "k1", reply + " "),
       SignatureVerdict::kBadSignature, ""},
      {"unknown key id", reply_signer::SignatureLine(key1.get(), "k3", reply),
       SignatureVerdict::kUnknownKey, ""},
      {"garbage", "not a signature", SignatureVerdict::kUnreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // keyId starts non-empty to show that the call overwrites it: it holds the signing id on
    // kVerified and is empty on every other verdict.
    std::string keyId = "stale";
    EXPECT_EQ(CheckReplySignature(reply, c.document, keys.keys, keyId), c.verdict);
    EXPECT_EQ(keyId, c.keyId);
  }
}

}  // namespace
