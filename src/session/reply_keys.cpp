/*
 * Turns the compiled-in key table into ReplyKeys: LoadReplyKeys fetches the resource and passes
 * its text to ParseReplyKeys, which walks the Key elements, keeps at most kMaxReplyKeys and
 * decodes each PublicKey through Ed25519KeyDer. Every Key element sets pinned, usable or not, and
 * so does non-blank text that fails to parse; a missing resource or blank text gives an empty,
 * unpinned table.
 */
#include "session/reply_keys.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "log/simple_log.h"
#include "platform/os/resources.h"
#include "xml/utf.h"
#include "xml/xml_document.h"

namespace {

// The DER bytes of an Ed25519 public key written in Base64; empty for anything else.
std::string Ed25519KeyDer(const std::string& base64) {
  std::string text;
  for (char c : base64)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') text.push_back(c);
  // Base64 comes in groups of four characters, and the 256 cap bounds the buffer sized from it.
  if (text.empty() || text.size() % 4 != 0 || text.size() > 256) return {};
  std::string der(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts '=' padding as zero bytes, so they are cut off here: a 60-character key
  // ending in one '=' decodes to 45 bytes and is trimmed to 44.
  const size_t padding = text.size() - text.find_last_not_of('=') - 1;
  if (padding > 2) return {};
  der.resize(static_cast<size_t>(n) - padding);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  // The key must be Ed25519 and use up the DER exactly; trailing bytes reject it.
  const bool ed25519 = key && EVP_PKEY_id(key) == EVP_PKEY_ED25519 &&
                       p == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
  EVP_PKEY_free(key);
  return ed25519 ? der : std::string();
}

}  // namespace

ReplyKeys ParseReplyKeys(const std::string& utf8Xml) {
  ReplyKeys table;
  if (utf8Xml.find_first_not_of(" \t\r\n") == std::string::npos) return table;
  XmlDocument doc;
  if (!doc.LoadText(Utf8ToWide(utf8Xml)) || !doc.NextElement(u"ReplyKeys")) {
    // Something is there but unreadable: the maker meant to pin, so nothing may pass unchecked.
    NUV_LOG(1, "[ERROR] reply keys, the key table is unreadable; no reply can be verified.");
    table.pinned = true;
    return table;
  }
  while (doc.NextChild(u"Key")) {
    table.pinned = true;
    std::u16string id, publicKey;
    doc.Descend();
    doc.ChildText(u"Id", id);
    doc.ChildText(u"PublicKey", publicKey);
    doc.Ascend();
    if (table.keys.size() == kMaxReplyKeys) {
      NUV_LOG(2, "[WARN] reply keys, key id=[%s] ignored: at most two keys are pinned.",
              WideToUtf8(id).c_str());
      continue;
    }
    ReplyKey key{WideToUtf8(id), Ed25519KeyDer(WideToUtf8(publicKey))};
    if (key.id.empty() || key.publicKeyDer.empty())
      NUV_LOG(1, "[ERROR] reply keys, key id=[%s] is no Ed25519 public key with an id.",
              key.id.c_str());
    // An unusable key is still kept, with its empty DER, so that its id counts as named but can
    // never verify a reply.
    table.keys.push_back(std::move(key));
  }
  return table;
}

ReplyKeys LoadReplyKeys() {
  const auto bytes = nuv::os::LoadResource("XML", kReplyKeyResourceId);
  return bytes ? ParseReplyKeys(*bytes) : ReplyKeys{};
}
