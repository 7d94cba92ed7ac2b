/*
 * Fetches the reply and its detached signature byte for byte, turns the signature verdict into a
 * ReplyCheck with a state text, and lets a verified reply's expiry still refuse it. LoadServerXml
 * calls CheckSignedReply before parsing and CheckReplyExpiry after it, passing the first result
 * into the second.
 */
#include "session/signed_reply.h"

#include "http/curl_request.h"
#include "log/simple_log.h"
#include "session/reply_signature.h"
#include "xml/utf.h"

std::string FetchExactReply(const std::u16string& url, int& resultCode) {
  long status = 0;
  resultCode = 0;
  return CurlGetExact(url, status, resultCode);
}

ReplyCheck CheckSignedReply(const std::u16string& url, const std::string& reply,
                            const ReplyKeys& keys) {
  const std::u16string sigUrl = SignatureUrl(url);
  long status = 0;
  int resultCode = 0;
  const std::string document = CurlGetExact(sigUrl, status, resultCode);
  ReplyCheck check;
  // A transport failure, a status outside 200..299 or an empty body all count as missing, with
  // accepted false.
  if (resultCode != 0 || status < 200 || status > 299 || document.empty()) {
    NUV_LOG(2, "[WARN] LoadServerXml, no signature, url=[%s], code=[%d], status=[%ld].",
            WideToUtf8(sigUrl).c_str(), resultCode, status);
    check.state = "missing";
    return check;
  }
  switch (CheckReplySignature(reply, document, keys.keys, check.keyId)) {
    case SignatureVerdict::kVerified:
      check.accepted = true;
      check.state = "verified";
      break;
    case SignatureVerdict::kUnreadable:
      check.state = "unreadable";
      break;
    case SignatureVerdict::kUnknownKey:
      check.state = "unknown key";
      break;
    case SignatureVerdict::kBadSignature:
      check.state = "bad signature";
      break;
  }
  return check;
}

ReplyCheck CheckReplyExpiry(const ReplyCheck& verified, const std::u16string& expires,
                            int64_t now) {
  ReplyCheck check = verified;
  if (expires.empty()) return check;
  int64_t until = 0;
  if (!ParseExpiry(WideToUtf8(expires), until)) {
    check.accepted = false;
    check.state = "bad expiry";
  } else if (now >= until) {
    check.accepted = false;
    check.state = "expired";
  }
  return check;
}
