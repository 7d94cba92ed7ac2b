// The signature document served beside the runtime reply, and the reply's expiry text: a parsed
// document holds one to four lines of a well-formed key id and 64 signature bytes, which read back
// the same when written out again; no text verifies against a reply without a pinned key; a parsed
// expiry is a real UTC time.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/reply_signature.h"

namespace {

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<SignatureLine> lines;
  if (ParseSignatureDocument(text, lines)) {
    FUZZ_CHECK(!lines.empty() && lines.size() <= kMaxSignatureLines);
    std::string again;
    for (const SignatureLine& line : lines) {
      FUZZ_CHECK(!line.keyId.empty() && line.keyId.size() <= 64);
      FUZZ_CHECK(line.keyId.find_first_of(" \r\n\0", 0, 4) == std::string::npos);
      FUZZ_CHECK(line.signature.size() == 64);
      again += "ed25519 " + line.keyId + " " + Base64(line.signature) + "\n";
    }
    std::vector<SignatureLine> reread;
    FUZZ_CHECK(ParseSignatureDocument(again, reread) && reread.size() == lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      FUZZ_CHECK(reread[i].keyId == lines[i].keyId && reread[i].signature == lines[i].signature);
  }
  // With no pinned key nothing verifies, whatever the document says.
  std::string keyId;
  FUZZ_CHECK(CheckReplySignature("reply", text, {}, keyId) != SignatureVerdict::kVerified);
  FUZZ_CHECK(keyId.empty());

  int64_t seconds = 0;
  if (ParseExpiry(text, seconds)) {
    FUZZ_CHECK(seconds >= 0);
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    FUZZ_CHECK(gmtime_r(&t, &tm) != nullptr);
    char back[32];
    std::strftime(back, sizeof back, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // A leap second (":60") is the next minute's first second.
    FUZZ_CHECK(text == back || text.substr(17, 2) == "60");
  }
  return 0;
}
