/*
 * Checks a reply against a detached signature document made of lines "ed25519 <key id> <Base64
 * signature>". ParseSignatureDocument splits the text, and one bad line fails the whole document;
 * CheckReplySignature then tries each line against the pinned keys of the same id and returns
 * verified, bad signature or unknown key. SignatureUrl derives the document's address from the
 * reply's, and ParseExpiry turns a UTC timestamp into Unix seconds.
 */
#include "session/reply_signature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

namespace {

constexpr std::string_view kAlgorithm = "ed25519";
constexpr size_t kSignatureBytes = 64;
constexpr size_t kSignatureBase64 = 88;  // 64 bytes: 86 digits and "=="
constexpr size_t kMaxKeyId = 64;

bool IsKeyIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The 64 signature bytes of their Base64 text; false for any other text.
bool DecodeSignature(std::string_view text, std::string& out) {
  // 64 bytes are 21 groups of three plus one byte, so 22 groups of four characters: 86 digits and
  // two '='.
  if (text.size() != kSignatureBase64 || text.substr(86) != "==") return false;
  for (char c : text.substr(0, 86))
    if (!IsBase64Char(c)) return false;
  unsigned char bytes[66];
  // The two '=' decode as zero bytes, so a good text gives 66 and only the first 64 are kept.
  if (EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size())) != 66)
    return false;
  out.assign(reinterpret_cast<const char*>(bytes), kSignatureBytes);
  return true;
}

bool ParseLine(std::string_view line, SignatureLine& out) {
  if (!line.starts_with(kAlgorithm) || line.size() <= kAlgorithm.size() ||
      line[kAlgorithm.size()] != ' ')
    return false;
  line.remove_prefix(kAlgorithm.size() + 1);
  const size_t space = line.find(' ');
  // The id runs up to the next space and has 1 to 64 characters; everything after that space must
  // be exactly the signature text.
  if (space == std::string_view::npos || space == 0 || space > kMaxKeyId) return false;
  const std::string_view id = line.substr(0, space);
  for (char c : id)
    if (!IsKeyIdChar(c)) return false;
  if (!DecodeSignature(line.substr(space + 1), out.signature)) return false;
  out.keyId = std::string(id);
  return true;
}

bool Verify(const std::string& der, const std::string& signature, const std::string& message) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())), &EVP_PKEY_free);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 signs the message itself: no digest is named and the message goes in one call.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

bool ReadDigits(std::string_view text, size_t at, size_t count, int& out) {
  out = 0;
  // ParseExpiry has already checked the length of 20, so at + count stays inside the text.
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool ParseSignatureDocument(std::string_view text, std::vector<SignatureLine>& out) {
  out.clear();
  if (text.empty() || text.size() > kMaxSignatureDocumentBytes) return false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final newline ends the loop without producing an empty line, but a blank line in the
    // middle fails ParseLine and so fails the whole document.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    SignatureLine parsed;
    // The cap is checked before parsing, so a document with too many lines fails and is not cut
    // short.
    if (out.size() == kMaxSignatureLines || !ParseLine(line, parsed)) return false;
    out.push_back(std::move(parsed));
  }
  return true;
}

std::u16string SignatureUrl(const std::u16string& replyUrl) {
  // ".sig" goes in before any query or fragment: "r.xml?v=2" becomes "r.xml.sig?v=2".
  const size_t queryAt = replyUrl.find_first_of(u"?#");
  if (queryAt == std::u16string::npos) return replyUrl + u".sig";
  return replyUrl.substr(0, queryAt) + u".sig" + replyUrl.substr(queryAt);
}

SignatureVerdict CheckReplySignature(const std::string& reply, std::string_view signatureDocument,
                                     const std::vector<ReplyKey>& keys, std::string& keyId) {
  keyId.clear();
  std::vector<SignatureLine> lines;
  if (!ParseSignatureDocument(signatureDocument, lines)) return SignatureVerdict::kUnreadable;
  // Tells a bad signature under a pinned id apart from a document that names only ids not in the
  // table; an empty key list always gives unknown key.
  bool pinnedKeyNamed = false;
  for (const SignatureLine& line : lines) {
    for (const ReplyKey& key : keys) {
      if (key.id != line.keyId) continue;
      pinnedKeyNamed = true;
      // The first line and key that verify win, and keyId names that key.
      if (!key.publicKeyDer.empty() && Verify(key.publicKeyDer, line.signature, reply)) {
        keyId = key.id;
        return SignatureVerdict::kVerified;
      }
    }
  }
  return pinnedKeyNamed ? SignatureVerdict::kBadSignature : SignatureVerdict::kUnknownKey;
}

bool ParseExpiry(std::string_view text, int64_t& seconds) {
  // 2027-01-31T00:00:00Z
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return false;
  int year, month, day, hour, minute, second;
  if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) ||
      !ReadDigits(text, 8, 2, day) || !ReadDigits(text, 11, 2, hour) ||
      !ReadDigits(text, 14, 2, minute) || !ReadDigits(text, 17, 2, second))
    return false;
  // 60 allows a leap second; day 31 passes here for every month and is checked after timegm.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60)
    return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC; -1 could only be the second before 1970, which the year check
  // has already ruled out, so here it means failure.
  const time_t t = timegm(&tm);
  // timegm moves an impossible day (February 30th) into the next month: not a date.
  if (t == static_cast<time_t>(-1) || tm.tm_mday != day) return false;
  seconds = static_cast<int64_t>(t);
  return true;
}
