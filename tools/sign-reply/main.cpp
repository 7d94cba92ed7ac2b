// sign-reply: signs a runtime reply with the maker's Ed25519 private key, writing the detached
// signature document that is served beside it (REPLY.sig), or prints the <Key> element that pins
// the key's public half in the product.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "reply_signer.h"

namespace {

constexpr const char* kUsage =
    "usage: sign-reply --key KEY.pem --key-id ID REPLY [--out FILE]\n"
    "       sign-reply --key KEY.pem --key-id ID --pin\n"
    "  signs REPLY's exact bytes and writes the signature line to FILE (default REPLY.sig);\n"
    "  --pin prints the <Key> element for the product's key table instead.\n"
    "  Make a key with: openssl genpkey -algorithm ed25519 -out KEY.pem\n";

int Fail(const std::string& why) {
  std::fprintf(stderr, "sign-reply: %s\n", why.c_str());
  return 1;
}

}  // namespace

// Takes options in any order plus one positional reply path. A value option given as the last
// argument falls through to the usage error with exit 2.
int main(int argc, char** argv) {
  std::string keyPath, keyId, reply, out;
  bool pin = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--key" && hasValue) {
      keyPath = argv[++i];
    } else if (arg == "--key-id" && hasValue) {
      keyId = argv[++i];
    } else if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--pin") {
      pin = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.starts_with("-") && reply.empty()) {
      reply = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // Exactly one of --pin and a reply path is required: pin == !reply.empty() is true both when
  // neither is given and when both are.
  if (keyPath.empty() || keyId.empty() || (pin == !reply.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  struct stat st {};
  // Warns when any group or other permission bit is set, but still uses the key.
  if (stat(keyPath.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
    std::fprintf(stderr, "sign-reply: warning: %s can be read by others; keep it private\n",
                 keyPath.c_str());
  std::string why;
  const reply_signer::KeyPtr key = reply_signer::LoadPrivateKey(keyPath, why);
  if (!key) return Fail(why);

  // In pin mode the reply path and --out play no part; only the element goes to stdout.
  if (pin) {
    const std::string element = reply_signer::PinnedKeyElement(key.get(), keyId);
    if (element.empty()) return Fail("bad key id \"" + keyId + "\" (1 to 64 of A-Z a-z 0-9 . _ -)");
    std::fputs(element.c_str(), stdout);
    return 0;
  }
  std::ifstream in(reply, std::ios::binary);
  if (!in) return Fail("cannot read " + reply);
  // The file is read in binary as raw bytes, so the signature covers exactly what is on disk.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = reply_signer::SignatureLine(key.get(), keyId, bytes);
  if (line.empty()) return Fail("cannot sign (key id 1 to 64 of A-Z a-z 0-9 . _ -)");
  if (out.empty()) out = reply + ".sig";
  std::ofstream sig(out, std::ios::binary | std::ios::trunc);
  // The flush result is checked as well, so a failed write shows up as an error rather than as
  // success.
  if (!(sig << line) || !sig.flush()) return Fail("cannot write " + out);
  std::printf("signed %s (%zu bytes) with key %s: %s\n", reply.c_str(), bytes.size(), keyId.c_str(),
              out.c_str());
  return 0;
}
