// Signing a runtime reply for the maker's platform server: the Ed25519 key from a PEM file, the
// signature line of the ".sig" document, and the public key text a product pins.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace reply_signer {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The Ed25519 private key of a PEM file (as "openssl genpkey -algorithm ed25519" writes it);
// null with `why` set when the file cannot be read or holds another kind of key.
KeyPtr LoadPrivateKey(const std::string& path, std::string& why);
// A new Ed25519 key (for tests).
KeyPtr GenerateKey();

// "ed25519 <keyId> <Base64 signature>\n" over the exact bytes; empty when signing failed or the
// key id is not 1 to 64 of A-Z a-z 0-9 . _ -.
std::string SignatureLine(EVP_PKEY* key, std::string_view keyId, std::string_view bytes);

// The Base64 of the DER public key: the body of "openssl pkey -pubout", what <PublicKey> holds.
std::string PublicKeyText(EVP_PKEY* key);
// The <Key> element that pins the key under that id.
std::string PinnedKeyElement(EVP_PKEY* key, std::string_view keyId);

}  // namespace reply_signer
