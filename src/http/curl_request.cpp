/*
 * Runs short synchronous HTTP exchanges over libcurl; each public call creates, configures and
 * frees its own easy handle. SetCommonOptions gives every call the header list, redirect
 * following, transfer rules, IPv4-only resolving, timeouts and a reply buffer. PerformAndCheck
 * then runs the transfer and turns its outcome into resultCode. CurlRequest and
 * CurlFormDataRequest strip CR LF pairs from the reply, while CurlGetExact returns it untouched.
 * The form upload builds its multipart body in memory around a random boundary.
 */
#include "http/curl_request.h"

#include <curl/curl.h>

#include <cctype>
#include <optional>

#include "http/system_proxy.h"
#include "http/transfer_rules.h"
#include "log/simple_log.h"
#include "platform/os/files.h"
#include "platform/os/random.h"
#include "xml/utf.h"

namespace {

// Seconds. The connect limit is the same for every call; the whole-transfer limit is 5 for
// requests and 10 for form uploads.
constexpr long kConnectTimeoutSec = 5;
constexpr long kRequestTimeoutSec = 5;
constexpr long kUploadTimeoutSec = 10;

// Shared sink for bodies and headers. Returning the full size * count tells libcurl every byte was
// taken; a smaller count would end the transfer with a write error.
size_t AppendBlock(char* data, size_t size, size_t count, void* userData) {
  static_cast<std::string*>(userData)->append(data, size * count);
  return size * count;
}

// Stops at the first failed append and keeps what was built, since libcurl leaves the old list
// intact then; an empty input gives nullptr, meaning no custom entries.
curl_slist* BuildList(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) break;
    list = grown;
  }
  return list;
}

void SetCommonOptions(CURL* curl, const std::string& url, curl_slist* headers, std::string* body,
                      long timeoutSec) {
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  ApplyTransferRules(curl, url);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBlock);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSec);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSec);
  // Keeps libcurl from using signals for its timeouts, which matters when calls run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// Performs the transfer and reads the status; the log lines differ only in their prefix.
void PerformAndCheck(CURL* curl, const std::string& url, const char* what, int& resultCode) {
  CURLcode rc = curl_easy_perform(curl);
  LogProxyOutcome(curl, url, rc);
  if (rc != CURLE_OK) {
    NUV_LOG(1, "[ERROR] %s, curl easy perform failed, code=[%d].", what, static_cast<int>(rc));
    resultCode = static_cast<int>(rc);
    return;
  }
  long status = 0;
  rc = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK)
    NUV_LOG(1, "[ERROR] %s, curl easy getinfo failed, code=[%d].", what, static_cast<int>(rc));
  // The status is not passed out here; resultCode ends as getinfo's code, 0 when both calls
  // worked.
  resultCode = static_cast<int>(rc);
}

// Byte-wise ASCII case folding: "content-type: text/plain" starts with "Content-Type:".
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Only '/' splits: "up/dir/a.bin" gives "a.bin", and a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name inside the part's quoted parameter: quotes and line ends escaped, so that a name
// can never end the parameter or the header.
std::string QuotedFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  return out;
}

// A boundary no file's bytes are likely to hold.
std::string FormBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary(24, '-');
  // When no random bytes can be had, each byte comes from its index instead, so those boundaries
  // are the same on every call.
  const std::optional<std::string> bytes = nuv::os::RandomBytes(12);
  for (size_t i = 0; i < 12; ++i) {
    const unsigned char b = bytes ? static_cast<unsigned char>((*bytes)[i]) : static_cast<unsigned char>(i * 37);
    boundary.push_back(kHex[b >> 4]);
    boundary.push_back(kHex[b & 0xF]);
  }
  return boundary;
}

}  // namespace

std::string RemoveCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only together with a directly following LF: "a\r\nb\rc\n" becomes "ab\rc\n".
    // The i + 1 check keeps a final CR.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string CurlRequest(RequestKind kind, const std::u16string& url, const HeaderList& headers,
                        bool http10, bool captureHeaders, const std::string& body, int& resultCode,
                        const std::vector<std::string>& resolve) {
  CURL* curl = curl_easy_init();
  // resultCode is left untouched on this path.
  if (!curl) {
    NUV_LOG(1, "[ERROR] curl request, curl init failed!");
    return {};
  }
  curl_slist* headerList = BuildList(headers);
  curl_slist* resolveList = BuildList(resolve);
  if (resolveList) curl_easy_setopt(curl, CURLOPT_RESOLVE, resolveList);
  std::string url8 = WideToUtf8(url);

  std::string headerText;
  std::string reply;
  if (http10)
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  // Headers go to their own string so that only the body loses its CR LF pairs at the end.
  if (captureHeaders) {
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendBlock);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headerText);
  }
  if (kind == kRequestHead) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (kind == kRequestPost) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so the body must outlive the perform below, which the
    // caller's reference does.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  SetCommonOptions(curl, url8, headerList, &reply, kRequestTimeoutSec);
  PerformAndCheck(curl, url8, "curl request", resultCode);

  // The lists are freed only after the handle, which uses them during the perform.
  curl_easy_cleanup(curl);
  curl_slist_free_all(headerList);
  curl_slist_free_all(resolveList);
  return headerText + RemoveCrLf(reply);
}

std::string CurlGetExact(const std::u16string& url, long& status, int& resultCode) {
  // Zeroed first so any failure leaves 0; the status is read only after a successful perform.
  status = 0;
  CURL* curl = curl_easy_init();
  if (!curl) {
    NUV_LOG(1, "[ERROR] curl request, curl init failed!");
    return {};
  }
  const std::string url8 = WideToUtf8(url);
  std::string reply;
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  SetCommonOptions(curl, url8, nullptr, &reply, kRequestTimeoutSec);
  PerformAndCheck(curl, url8, "curl request", resultCode);
  if (resultCode == 0) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return reply;
}

// The form is written here rather than by libcurl's form API, which always sends its own
// Content-Type after every header the caller gave; the service is given the headers in the
// caller's order, the boundary added to the caller's Content-Type.
std::string CurlFormDataRequest(const std::string& url, const HeaderList& headers,
                                const std::string& filePath, int& resultCode) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    NUV_LOG(1, "[ERROR] curl form data request, curl init failed!");
    return {};
  }
  // The whole file is read into memory before anything is sent; a failed read ends with
  // CURLE_READ_ERROR and no transfer.
  const std::optional<std::string> content = nuv::os::ReadFile(filePath);
  if (!content) {
    // As libcurl would end it when it failed to read the file at send time.
    resultCode = static_cast<int>(CURLE_READ_ERROR);
    NUV_LOG(1, "[ERROR] curl form data request, curl easy perform failed, code=[%d].", resultCode);
    curl_easy_cleanup(curl);
    return {};
  }
  const std::string boundary = FormBoundary();
  HeaderList lines = headers;
  bool typed = false;
  // Each Content-Type line, in any case, is rewritten in place so the caller's order stays, and
  // one is added last when none exists. For example, {"Accept: x", "content-type: a"} keeps Accept
  // first and replaces the second line.
  for (std::string& line : lines) {
    if (!StartsWithNoCase(line, "Content-Type:")) continue;
    line = "Content-Type: multipart/form-data; boundary=" + boundary;
    typed = true;
  }
  if (!typed) lines.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
  // The part opens with "--" and the boundary, carries its own headers and the file's bytes, and
  // the closing delimiter adds "--" after the boundary.
  const std::string body = "--" + boundary + "\r\n" +
                           "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                           QuotedFileName(BaseName(filePath)) + "\"\r\n" +
                           "Content-Type: application/octet-stream\r\n\r\n" + *content +
                           "\r\n--" + boundary + "--\r\n";

  curl_slist* headerList = BuildList(lines);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  // The _LARGE size counts every byte, zero bytes included, even past the range of long; the local
  // body stays alive until the perform.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));

  std::string reply;
  SetCommonOptions(curl, url, headerList, &reply, kUploadTimeoutSec);
  PerformAndCheck(curl, url, "curl form data request", resultCode);

  curl_easy_cleanup(curl);
  curl_slist_free_all(headerList);
  return RemoveCrLf(reply);
}
