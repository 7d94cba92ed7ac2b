/*
 * Computes MD5 or SHA-256 through OpenSSL's EVP interface, over bytes fed in order to DigestHasher
 * or over a whole file read by FileDigest, and renders the result as upper-case hex.
 */
#include "engine/file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

namespace ns_NUK {

struct DigestHasher::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

DigestHasher::DigestHasher(DigestKind kind) : context_(std::make_unique<Context>()) {
  const EVP_MD* md = kind == DigestKind::kSha256 ? EVP_sha256() : EVP_md5();
  // ok_ is false when the context could not be allocated or initialized, and every later call then
  // fails.
  ok_ = context_->ctx && EVP_DigestInit_ex(context_->ctx, md, nullptr) == 1;
}

DigestHasher::~DigestHasher() = default;

bool DigestHasher::Update(const void* data, size_t length) {
  // An empty chunk leaves the state unchanged, and after one failure nothing more is hashed.
  if (ok_ && length > 0) ok_ = EVP_DigestUpdate(context_->ctx, data, length) == 1;
  return ok_;
}

std::string DigestHasher::FinalHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_->ctx, digest, &len) != 1) return {};
  // A second FinalHex call returns empty.
  ok_ = false;  // the context is spent
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < len; ++i) {
    // The high nibble comes first, so byte 0xA3 becomes "A3".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0xf]);
  }
  return text;
}

std::string FileDigest(const std::string& path, DigestKind kind) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return {};
  DigestHasher hasher(kind);
  std::vector<unsigned char> buf(1 << 20);
  for (;;) {
    const size_t n = std::fread(buf.data(), 1, buf.size(), file.get());
    if (!hasher.Update(buf.data(), n)) return {};
    // A short read ends the loop. At end of file the digest is finished; on a read error the
    // result is empty.
    if (n < buf.size()) {
      if (std::ferror(file.get())) return {};
      break;
    }
  }
  return hasher.FinalHex();
}

}  // namespace ns_NUK
