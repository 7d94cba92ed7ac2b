// The headless loader: each navigation is one GET on a thread of its own (the window thread never
// waits on the network); its status comes back to the window thread through the message loop.
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http/transfer_rules.h"
#include "log/simple_log.h"
#include "toolkit/window/message_loop.h"
#include "ui/browser/web_engine.h"
#include "xml/utf.h"

namespace {

constexpr long kMaxRedirects = 10;
// A document is judged by its status; bytes past this are not read.
constexpr size_t kMaxBodyBytes = size_t{4} << 20;

std::mutex g_factoryLock;  // guards g_factory and g_noViews
WebEngineFactory g_factory;
bool g_noViews = false;

// Why a page fails in views that load nothing.
constexpr char kNoViewsReason[] = "no web views (the WebKit module is not loaded)";

struct Fetch {
  std::atomic<bool> cancelled{false};
  size_t bodyBytes = 0;
  bool capped = false;
};

size_t CountBody(char*, size_t size, size_t count, void* data) {
  auto* fetch = static_cast<Fetch*>(data);
  fetch->bodyBytes += size * count;
  if (fetch->bodyBytes > kMaxBodyBytes) {
    fetch->capped = true;
    return 0;  // enough: the status is known
  }
  return size * count;
}

int StopWhenCancelled(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Fetch*>(data)->cancelled.load() ? 1 : 0;
}

LoadResult FetchStatus(const std::string& url, std::chrono::milliseconds limit, Fetch& fetch) {
  LoadResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.reason = "no transfer handle";
    return result;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  ApplyTransferRules(curl, url);  // verified TLS, redirects only to http(s), never https -> http
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CountBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &fetch);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  result.status = static_cast<int>(status);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && fetch.capped)) {
    result.reason = rc == CURLE_OPERATION_TIMEDOUT ? std::string("timed out")
                                                   : std::string(curl_easy_strerror(rc));
    return result;
  }
  result.ok = status >= 200 && status < 300;
  if (!result.ok) result.reason = "status " + std::to_string(status);
  return result;
}

class HeadlessEngine : public WebEngine {
 public:
  // loads false: nothing is fetched, every page but the blank one fails at once.
  HeadlessEngine(WebEngineSink& sink, const WebViewOptions& options, bool loads)
      : sink_(sink), options_(options), loadsPages_(loads), self_(std::make_shared<Self>(this)) {}

  ~HeadlessEngine() override {
    self_->engine = nullptr;  // results that arrive later find nobody
    for (Load& load : loads_) load.fetch->cancelled = true;
    for (Load& load : loads_) load.thread.join();
  }

  const char* Kind() const override { return "headless"; }

  void Navigate(const std::string& url) override {
    Reap();
    for (Load& load : loads_) load.fetch->cancelled = true;  // replaced
    const uint64_t generation = ++generation_;
    if (url == "about:blank") {
      Post(self_, generation, url, LoadResult{true, 0, {}});
      return;
    }
    if (!loadsPages_) {
      Post(self_, generation, url, LoadResult{false, 0, kNoViewsReason});
      return;
    }
    auto fetch = std::make_shared<Fetch>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Self> self = self_;
    const std::chrono::milliseconds limit = options_.loadLimit;
    loads_.push_back({fetch, done, std::thread([self, fetch, done, generation, url, limit] {
                        const LoadResult result = FetchStatus(url, limit, *fetch);
                        *done = true;
                        if (fetch->cancelled) return;
                        Post(self, generation, url, result);
                      })});
  }

  void Stop() override {
    ++generation_;
    for (Load& load : loads_) load.fetch->cancelled = true;
  }

  bool CallFunction(const std::string&, const std::string&) override { return false; }
  void* NativeWidget() override { return nullptr; }

 private:
  struct Self {
    explicit Self(HeadlessEngine* e) : engine(e) {}
    HeadlessEngine* engine;  // window thread only; nullptr once the engine is gone
  };
  struct Load {
    std::shared_ptr<Fetch> fetch;
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };

  // The answer of a navigation reaches the control through the loop, never inside Navigate (as
  // a real view's would not), and only while no later navigation replaced it.
  static void Post(const std::shared_ptr<Self>& self, uint64_t generation, const std::string& url,
                   const LoadResult& result) {
    SkinUI::MessageLoop::Current().Post([self, generation, url, result] {
      HeadlessEngine* engine = self->engine;
      if (engine && generation == engine->generation_)
        engine->sink_.OnLoadFinished(Utf8ToWide(url), result);
    });
  }

  void Reap() {
    for (auto it = loads_.begin(); it != loads_.end();) {
      if (*it->done) {
        it->thread.join();
        it = loads_.erase(it);
      } else {
        ++it;
      }
    }
  }

  WebEngineSink& sink_;
  WebViewOptions options_;
  bool loadsPages_;
  std::shared_ptr<Self> self_;
  uint64_t generation_ = 0;
  std::vector<Load> loads_;
};

}  // namespace

void SetWebEngineFactory(WebEngineFactory factory) {
  std::lock_guard<std::mutex> hold(g_factoryLock);
  g_factory = std::move(factory);
  g_noViews = false;
}

void UseNoWebViews() {
  std::lock_guard<std::mutex> hold(g_factoryLock);
  g_factory = {};
  g_noViews = true;
}

bool WebViewsShowPages() {
  std::lock_guard<std::mutex> hold(g_factoryLock);
  return !g_noViews;
}

std::unique_ptr<WebEngine> CreateWebEngine(WebEngineSink& sink, const WebViewOptions& options) {
  WebEngineFactory factory;
  bool noViews = false;
  {
    std::lock_guard<std::mutex> hold(g_factoryLock);
    factory = g_factory;
    noViews = g_noViews;
  }
  if (noViews) return std::make_unique<HeadlessEngine>(sink, options, false);
  if (factory)
    if (std::unique_ptr<WebEngine> engine = factory(sink, options)) return engine;
  return CreateHeadlessEngine(sink, options);
}

std::unique_ptr<WebEngine> CreateHeadlessEngine(WebEngineSink& sink,
                                                const WebViewOptions& options) {
  return std::make_unique<HeadlessEngine>(sink, options, true);
}
