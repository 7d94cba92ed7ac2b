/*
 * Wraps the OpenSSL EVP calls for Ed25519: loading or generating a key, producing the one-line
 * signature document, and producing the element that pins the public key. The last two share the
 * Base64 and key id checks. Every function reports failure with a null key or an empty string, and
 * the callers check for that before using a result.
 */
#include "reply_signer.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

namespace reply_signer {

namespace {

// EVP_EncodeBlock writes 4 characters per 3-byte group plus a NUL. A 64-byte signature needs 4 *
// 22 + 1 = 89 bytes and yields 88 characters; the string is trimmed to the count returned.
std::string Base64(const unsigned char* data, size_t size) {
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
  text.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return text;
}

// The allowed characters hold no space, '<' or '&', so a valid id cannot break the space-separated
// line or the XML element it is written into.
bool IsKeyId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

KeyPtr LoadPrivateKey(const std::string& path, std::string& why) {
  KeyPtr key(nullptr, &EVP_PKEY_free);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    why = "cannot open " + path;
    return key;
  }
  // The file is closed right after reading in every case. A key of another type is freed and null
  // is returned with why set.
  key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!key) {
    why = path + " holds no PEM private key";
  } else if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    why = path + " holds no Ed25519 key";
    key.reset();
  }
  return key;
}

KeyPtr GenerateKey() {
  KeyPtr key(nullptr, &EVP_PKEY_free);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* made = nullptr;
  if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &made) == 1) key.reset(made);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

std::string SignatureLine(EVP_PKEY* key, std::string_view keyId, std::string_view bytes) {
  if (!key || !IsKeyId(keyId)) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char signature[64];
  size_t length = sizeof signature;
  // Ed25519 signs the message itself, in one call and without a digest of its own.
  const bool signed_ =
      ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) == 1 &&
      length == sizeof signature;
  EVP_MD_CTX_free(ctx);
  if (!signed_) return {};
  return "ed25519 " + std::string(keyId) + " " + Base64(signature, length) + "\n";
}

std::string PublicKeyText(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // With der set to null, i2d_PUBKEY allocates the output buffer itself, which is then released
  // with OPENSSL_free.
  const int size = key ? i2d_PUBKEY(key, &der) : -1;
  if (size <= 0) return {};
  std::string text = Base64(der, static_cast<size_t>(size));
  OPENSSL_free(der);
  return text;
}

std::string PinnedKeyElement(EVP_PKEY* key, std::string_view keyId) {
  const std::string publicKey = PublicKeyText(key);
  if (publicKey.empty() || !IsKeyId(keyId)) return {};
  return "<Key><Id>" + std::string(keyId) + "</Id><PublicKey>" + publicKey + "</PublicKey></Key>\n";
}

}  // namespace reply_signer
