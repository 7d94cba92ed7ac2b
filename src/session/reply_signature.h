// The detached signature of the runtime reply and its checks.
//
// The signature document is served beside the reply, at the reply's address with ".sig" added to
// its path (a1_c2.xml -> a1_c2.xml.sig; the query, if any, stays after it), so that static
// hosting serves it. It is text: one to four lines, each
//
//   ed25519 <key id> <Base64 of the 64-byte Ed25519 signature over the reply's exact bytes>
//
// ending in LF or CR LF (the last line may end without one). A key id is 1 to 64 of the
// characters A-Z a-z 0-9 . _ -. The reply is accepted when a line names a pinned key and its
// signature verifies; several lines let a maker sign with an old and a new key at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/reply_keys.h"

inline constexpr size_t kMaxSignatureDocumentBytes = 2048;
inline constexpr size_t kMaxSignatureLines = 4;

struct SignatureLine {
  std::string keyId;
  std::string signature;  // 64 bytes
};

// False when the text is not a signature document as described above.
bool ParseSignatureDocument(std::string_view text, std::vector<SignatureLine>& out);

// The address of the signature document of the reply at `replyUrl`.
std::u16string SignatureUrl(const std::u16string& replyUrl);

enum class SignatureVerdict {
  kVerified,
  kUnreadable,    // the signature document is malformed
  kUnknownKey,    // no line names a pinned key
  kBadSignature,  // a line names a pinned key, but no signature verifies
};

// Checks the signature document against the reply's bytes and the pinned keys; `keyId` is the
// key that verified.
SignatureVerdict CheckReplySignature(const std::string& reply, std::string_view signatureDocument,
                                     const std::vector<ReplyKey>& keys, std::string& keyId);

// The reply's "expires" time, "YYYY-MM-DDTHH:MM:SSZ" (UTC), as seconds since 1970; false when
// the text is not that.
bool ParseExpiry(std::string_view text, int64_t& seconds);
