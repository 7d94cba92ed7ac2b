// The maker's pinned reply keys: the Ed25519 public keys that may sign the platform server's
// runtime reply, from the compiled-in key table (resource "XML" 151, resources/reply_keys.xml):
//
//   <ReplyKeys>
//     <Key><Id>veltrin-2026</Id><PublicKey>MCowBQYDK2VwAyEA...</PublicKey></Key>
//   </ReplyKeys>
//
// PublicKey is the Base64 body of the PEM public key ("openssl pkey -pubout"). An empty table pins
// nothing and the reply is taken as it comes.
#pragma once

#include <string>
#include <vector>

inline constexpr int kReplyKeyResourceId = 151;
// One key, or two while the maker moves from one to the next.
inline constexpr size_t kMaxReplyKeys = 2;

struct ReplyKey {
  std::string id;
  std::string publicKeyDer;  // the DER public key; empty when the table's text is no Ed25519 key
};

struct ReplyKeys {
  std::vector<ReplyKey> keys;
  // A table that names a key pins, even when the key cannot be used, and so does a table that
  // cannot be read: a broken pin must refuse replies, not stop checking them.
  bool pinned = false;
};

// Parses a key table. Entries after the second are ignored (with a log line); empty text and a
// <ReplyKeys> without keys pin nothing.
ReplyKeys ParseReplyKeys(const std::string& utf8Xml);
// The compiled-in table (or its overlay), read at each call.
ReplyKeys LoadReplyKeys();
