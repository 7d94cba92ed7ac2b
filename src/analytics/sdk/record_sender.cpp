/*
 * Posts one batch body to one URL with libcurl and returns the status, the response body and the
 * headers. Each handle is created and freed within the call, with the program's certificate and
 * proxy rules applied. A transport failure gives status -1 and libcurl's error text as the body.
 */
#include "analytics/sdk/record_sender.h"

#include <curl/curl.h>

#include "http/system_proxy.h"
#include "http/transfer_rules.h"

namespace analytics_sdk {

namespace {

// Strips spaces, tabs and line ends from both sides; an all-blank text gives an empty string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Runs once per header line, including the status line and the blank line that ends the headers. A
// line without a colon is stored under its trimmed text with "present", a blank one is skipped,
// and a repeated name keeps its last value.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  const std::string line(data, size * count);
  const size_t colon = line.find(':');
  if (colon == std::string::npos) {
    const std::string name = Trim(line);
    if (!name.empty()) (*headers)[name] = "present";
  } else {
    (*headers)[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  return size * count;
}

}  // namespace

SenderReply RecordSender::Post(const std::string& url, const std::string& body,
                               const std::string& cookie) const {
  SenderReply reply;
  CURL* handle = curl_easy_init();
  // Here status keeps SenderReply's default value, and the body says what failed.
  if (!handle) {
    reply.body = "Couldn't initialize curl handle";
    return reply;
  }
  curl_slist* headerList = nullptr;
  // The Cookie header is sent only for a non-empty cookie.
  if (!cookie.empty()) headerList = curl_slist_append(headerList, ("Cookie: " + cookie).c_str());

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply.headers);
  if (headerList) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  // Certificates are checked and the proxy taken like on every other request of the program.
  ApplyTransferRules(handle, url);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Redirects are not followed: a 3xx reply returns as its own status, which RecordQueue::Send
  // treats as a failure and moves on to the next URL.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // libcurl reads the body in place during perform; the referenced string outlives the call, and
  // the explicit size lets embedded zero bytes through.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));

  const CURLcode rc = curl_easy_perform(handle);
  LogProxyOutcome(handle, url, rc);
  if (rc != CURLE_OK) {
    reply.status = -1;
    reply.body = curl_easy_strerror(rc);
  } else {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
  }
  // curl_slist_free_all accepts null, so a request without a cookie needs no separate path.
  curl_slist_free_all(headerList);
  curl_easy_cleanup(handle);
  return reply;
}

}  // namespace analytics_sdk
