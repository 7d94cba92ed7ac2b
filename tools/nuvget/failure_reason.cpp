/*
 * Turns a download task's result code into one line saying why it failed. Connect and size-query
 * failures probe the URL again with a header-only libcurl request to name the cause. File and disk
 * errors name the target path built from the directory and file name. A digest mismatch tells a
 * matching MD5 with a wrong SHA-256 apart from a plain MD5 mismatch.
 */
#include "failure_reason.h"

#include <curl/curl.h>

#include <cstring>

#include "engine/downloader_types.h"
#include "http/system_proxy.h"
#include "http/transfer_rules.h"

namespace {

// Uppercases ASCII letters only, so hexadecimal digests compare regardless of case.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Discards any body but returns the full size, so libcurl does not treat the write as failed.
size_t DropBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Adds a slash only when the directory is non-empty and lacks one; an empty directory yields the
// bare file name.
std::string TargetPath(const NuvgetArgs& args, const FailureFacts& facts) {
  std::string dir = args.dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + facts.fileName;
}

// A zero fileError adds no parenthesis; the create and size cases name the partial file with its
// .~P2S suffix.
std::string FileErrorText(const NuvgetArgs& args, const FailureFacts& facts) {
  const std::string path = TargetPath(args, facts);
  const std::string why =
      facts.fileError ? std::string(" (") + std::strerror(facts.fileError) + ")" : "";
  switch (facts.fileErrorKind) {
    case ns_NUK::kFileErrorCreate:
      return "file error: cannot create " + path + ".~P2S" + why;
    case ns_NUK::kFileErrorRename:
      return "file error: cannot move the download to " + path + why;
    case ns_NUK::kFileErrorSize:
      return "file error: " + path + ".~P2S does not have the announced size" + why;
    default:
      return "file error: " + path + why;
  }
}

}  // namespace

// Follows redirects with the transfer rules applied, at most 10 s to connect and 20 s in all.
std::string ExplainUrl(const std::string& url) {
  CURL* h = curl_easy_init();
  if (!h) return "no transfer could be set up";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  ApplyTransferRules(h, url);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DropBody);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  long connectStatus = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  curl_easy_cleanup(h);
  // A 407 from the server or from the proxy's CONNECT answer is named first, but only when a proxy
  // note exists; then a transport error with the note; then a non-2xx status; a 2xx answer means
  // the request worked yet no size came.
  const std::string proxy = ProxyNote(url);
  if (!proxy.empty() && (status == 407 || connectStatus == 407))
    return "the proxy demands authentication (HTTP 407)" + proxy;
  if (rc != CURLE_OK) return curl_easy_strerror(rc) + proxy;
  if (status < 200 || status > 299) return "the server answered HTTP " + std::to_string(status);
  return "the server announced no size";
}

// Unknown result codes are reported by their number.
std::string FailureReason(int result, const NuvgetArgs& args, const FailureFacts& facts) {
  switch (result) {
    case ns_NUK::kResultConnect:
      return "connect failure: " + ExplainUrl(args.url);
    case ns_NUK::kResultReceive:
      return "receive failure: the package did not arrive whole";
    case ns_NUK::kResultSend:
      return "send failure: the request did not go out";
    case ns_NUK::kResultNoSize:
      return "size query failed: " + ExplainUrl(args.url);
    case ns_NUK::kResultFileError:
      return FileErrorText(args, facts);
    case ns_NUK::kResultDiskFull:
      return "disk full: no room for " + TargetPath(args, facts);
    case ns_NUK::kResultMd5Mismatch:
      // The MD5 reported matched when only the SHA-256 differs.
      if (!args.sha256.empty() && !args.md5.empty() && Upper(facts.digest) == Upper(args.md5))
        return "digest mismatch: the MD5 matched, the SHA-256 is not " + args.sha256;
      // An empty digest from the download is shown as none.
      return "digest mismatch: expected " + args.md5 + ", the download has " +
             (facts.digest.empty() ? std::string("none") : facts.digest);
    case ns_NUK::kResultCancelled:
      return "cancelled";
    default:
      return "failed with result " + std::to_string(result);
  }
}
