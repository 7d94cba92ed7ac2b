#include "testbed/platform_side.h"

#include <httplib.h>

#include <utility>

namespace testbed {

PlatformSide::PlatformSide(std::string basePath) : basePath_(std::move(basePath)) {}

std::vector<TrackReportRecord> PlatformSide::TrackReports() const {
  std::lock_guard<std::mutex> guard(lock_);
  return reports_;
}

bool PlatformSide::WaitForTrackReports(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(lock_);
  // The predicate is rechecked after each wake-up and once more at the time-out, so the call
  // returns true at once if enough reports already exist.
  return changed_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
}

void PlatformSide::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  reports_.clear();
  // The four reply tables are kept, so configured replies survive between test cases.
  runtimeQueries_.clear();
}

void PlatformSide::SetRuntimeXml(const std::string& productId, const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  runtime_[productId] = body;
}

void PlatformSide::SetRuntimeSignature(const std::string& productId, const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  runtimeSig_[productId] = body;
}

void PlatformSide::SetStaticFile(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  static_[path] = body;
}

void PlatformSide::SetVisitorReply(const std::string& productId, const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  visitor_[productId] = body;
}

std::vector<std::string> PlatformSide::RuntimeQueries() const {
  std::lock_guard<std::mutex> guard(lock_);
  return runtimeQueries_;
}

// Answers GET requests from one of the tables: the key's body, or the fallback status/body.
bool PlatformSide::HandleGet(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> guard(lock_);
  if (req.path == basePath_ + "rest/v2/downloader/runtime/") {
    const size_t q = req.target.find('?');
    // Every runtime request is logged, even one that ends in 404; for target
    // "/rest/v2/downloader/runtime/?product_id=7&v=2" this stores "product_id=7&v=2".
    runtimeQueries_.push_back(q == std::string::npos ? std::string() : req.target.substr(q + 1));
    auto it = runtime_.find(req.get_param_value("product_id"));
    if (it == runtime_.end()) {
      res.status = 404;
      return true;
    }
    res.status = 200;
    res.set_content(it->second, "text/xml");
    return true;
  }
  if (req.path == basePath_ + "rest/v2/downloader/runtime/.sig") {
    auto it = runtimeSig_.find(req.get_param_value("product_id"));
    // An empty stored body counts as absent, so a test can switch the signature off without
    // removing the key.
    const bool found = it != runtimeSig_.end() && !it->second.empty();
    res.status = found ? 200 : 404;
    if (found) res.set_content(it->second, "text/plain");
    return true;
  }
  if (req.path == "/api/v1/prodweb/trk") {
    auto it = visitor_.find(req.get_param_value("pid"));
    res.status = 200;
    // An unknown pid still gets status 200, with {"code":1} as its body.
    res.set_content(it == visitor_.end() ? std::string("{\"code\":1}") : it->second,
                    "application/json");
    return true;
  }
  auto it = static_.find(req.path);
  // Returning false lets Handle try the track endpoint next.
  if (it == static_.end()) return false;
  res.status = 200;
  res.set_content(it->second, "text/xml");
  return true;
}

bool PlatformSide::Handle(const httplib::Request& req, httplib::Response& res,
                          const ServeContext&) {
  // A GET to the track path misses every table, falls through, and gets 405 below.
  if (req.method == "GET" && HandleGet(req, res)) return true;
  if (req.path != basePath_ + "rest/v2/downloader/track") return false;
  if (req.method != "POST") {
    res.status = 405;
    return true;
  }
  TrackReportRecord record;
  record.clientSign = req.get_param_value("client_sign");
  const size_t q = req.target.find('?');
  if (q != std::string::npos) record.rawQuery = req.target.substr(q + 1);
  record.contentType = req.get_header_value("Content-Type");
  record.httpVersion = req.version;
  record.body = req.body;
  {
    std::lock_guard<std::mutex> guard(lock_);
    reports_.push_back(std::move(record));
  }
  // Notified after the lock is released, so woken waiters can take lock_ at once.
  changed_.notify_all();
  // The client does not read the answer; this is what the real server says to a good report.
  res.status = 200;
  res.set_content("{\"code\":0,\"msg\":\"ok\"}", "application/json");
  return true;
}

}  // namespace testbed
