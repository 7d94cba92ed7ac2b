// The runtime reply under pinned keys: fetched byte for byte with its detached signature, and
// taken only when a pinned key signed it and it has not expired. The outcome names itself in the
// log and in the analytics property "serverxmlsign".
#pragma once

#include <cstdint>
#include <string>

#include "session/reply_keys.h"

struct ReplyCheck {
  bool accepted = false;
  // "verified", or why not: "missing", "unreadable", "unknown key", "bad signature", "expired",
  // "bad expiry".
  std::string state;
  std::string keyId;  // the key that verified
};

// The reply's bytes exactly as served; `resultCode` as the request helpers'.
std::string FetchExactReply(const std::u16string& url, int& resultCode);

// Fetches the signature document of the reply at `url` and checks it over `reply`.
ReplyCheck CheckSignedReply(const std::u16string& url, const std::string& reply,
                            const ReplyKeys& keys);

// A verified reply's "expires" text against the time `now` (seconds since 1970); an empty text
// never expires.
ReplyCheck CheckReplyExpiry(const ReplyCheck& verified, const std::u16string& expires, int64_t now);
