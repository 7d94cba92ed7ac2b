// Digests of package files (MD5, and SHA-256 where a signed reply names one), as upper-case
// hexadecimal digits: 32 for MD5, 64 for SHA-256.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ns_NUK {

enum class DigestKind { kMd5, kSha256 };

// One digest over bytes given in order.
class DigestHasher {
 public:
  explicit DigestHasher(DigestKind kind);
  ~DigestHasher();
  DigestHasher(const DigestHasher&) = delete;
  DigestHasher& operator=(const DigestHasher&) = delete;

  bool Update(const void* data, size_t length);
  // The digest text; empty when any step failed.
  std::string FinalHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool ok_ = false;
};

// Empty when the file cannot be read.
std::string FileDigest(const std::string& path, DigestKind kind);
inline std::string FileMd5(const std::string& path) {
  return FileDigest(path, DigestKind::kMd5);
}

}  // namespace ns_NUK
