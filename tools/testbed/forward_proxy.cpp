/*
 * Runs a loopback forward proxy. AcceptLoop hands each accepted connection to the
 * ConnectionThreads pool. Serve then reads one request head, checks credentials and records a
 * ProxiedRequest. It connects to a loopback origin and either opens a CONNECT tunnel or forwards a
 * rewritten request, and Relay copies bytes until one side ends. requests_, open_ and options_ are
 * shared under lock_, and every Record or Update wakes WaitForFinished through changed_. Sockets
 * being served stay in open_ so that Stop can cut them.
 */
#include "testbed/forward_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace testbed {

namespace {

// ReadHead gives up on a head that grows past this without its blank line. The check runs after
// each read, so the buffer can pass the limit by up to one 8192-byte chunk.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxConnections = 256;
// Each poll loop wakes at least this often to look at stopping_.
constexpr int kPollMs = 100;
// A connection with no byte either way for this long is closed (a client that vanished).
constexpr auto kIdleLimit = std::chrono::seconds(60);

using Clock = std::chrono::steady_clock;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the end of a head ("\r\n\r\n"); what follows it stays in `rest`.
bool ReadHead(int fd, const std::atomic<bool>& stopping, std::string& head, std::string& rest) {
  std::string buffer;
  // The deadline is fixed once, so a client that keeps trickling bytes without ending its head is
  // still dropped after kIdleLimit in total.
  const Clock::time_point deadline = Clock::now() + kIdleLimit;
  while (!stopping.load() && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char chunk[8192];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    // The whole buffer is searched on each pass, so a blank line split across two reads is still
    // found. Bytes after it, such as the start of a body or of a tunnelled handshake, come back in
    // rest.
    const size_t end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = buffer.substr(0, end + 4);
      rest = buffer.substr(end + 4);
      return true;
    }
    if (buffer.size() > kMaxHead) return false;
  }
  return false;
}

// Matches "\r\nName:" case-insensitively at each line break, so the request line is never taken
// for a header. Returns the text after the colon with leading spaces removed:
// "Proxy-Authorization:  Basic abc" gives "Basic abc", and a missing header gives "".
std::string HeaderValue(const std::string& head, const char* name) {
  const std::string key = std::string("\r\n") + name + ":";
  for (size_t pos = head.find("\r\n"); pos != std::string::npos; pos = head.find("\r\n", pos + 2)) {
    if (strncasecmp(head.c_str() + pos, key.c_str(), key.size()) != 0) continue;
    size_t start = pos + key.size();
    const size_t end = head.find("\r\n", start);
    while (start < end && head[start] == ' ') ++start;
    return head.substr(start, end - start);
  }
  return {};
}

// The head without the named headers (case-insensitive), its own end line removed.
std::string WithoutHeaders(const std::string& head, std::initializer_list<const char*> names) {
  std::string out;
  size_t pos = 0;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    // Skipping empty lines removes the head's closing blank line, so the caller must append its
    // own end.
    if (line.empty()) continue;
    bool drop = false;
    for (const char* name : names) {
      const size_t n = std::strlen(name);
      // The name must be followed directly by a colon: "Connection" drops "connection: x" but
      // keeps "Connection-Id: x".
      if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0) drop = true;
    }
    if (!drop) out += line + "\r\n";
  }
  return out;
}

// A loopback address (127.0.0.0/8) is connected as written; any other host, name or address,
// means 127.0.0.1.
int ConnectLoopback(const std::string& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      (ntohl(addr.sin_addr.s_addr) >> 24) != 127)
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// "host:port", "[v6]:port", or "http://host[:port]/path" -> host, port, origin-form path.
bool SplitTarget(const std::string& method, const std::string& target, std::string& host,
                 int& port, std::string& path) {
  std::string authority = target;
  port = 80;
  if (method != "CONNECT") {
    if (target.rfind("http://", 0) != 0) return false;
    authority = target.substr(7);
    const size_t slash = authority.find('/');
    path = slash == std::string::npos ? "/" : authority.substr(slash);
    authority = authority.substr(0, slash);
  }
  // Taking the last colon only when it follows any closing bracket makes "[::1]:443" give host
  // "[::1]" and port 443. A CONNECT target must carry a port, and a port atoi cannot read becomes
  // 0 and fails the range test.
  const size_t colon = authority.rfind(':');
  const size_t bracket = authority.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    port = std::atoi(authority.c_str() + colon + 1);
    authority = authority.substr(0, colon);
  } else if (method == "CONNECT") {
    return false;
  }
  host = authority;
  return !host.empty() && port > 0 && port < 65536;
}

// Copies both ways until either side closes, the proxy stops, or nothing moves for a long time.
// Bytes towards the client are counted.
void Relay(int client, int origin, const std::atomic<bool>& stopping, int64_t& toClient) {
  Clock::time_point lastTraffic = Clock::now();
  std::vector<char> buffer(256 * 1024);
  while (!stopping.load() && Clock::now() - lastTraffic < kIdleLimit) {
    pollfd p[2] = {{client, POLLIN, 0}, {origin, POLLIN, 0}};
    const int ready = poll(p, 2, kPollMs);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // Index 0 is the client, so only bytes from the origin are added to toClient. A read of zero
    // on either side ends the whole relay, so a half-close ends the tunnel.
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = recv(p[i].fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      const int to = i == 0 ? origin : client;
      if (!SendAll(to, buffer.data(), static_cast<size_t>(n))) return;
      if (to == client) toClient += n;
      lastTraffic = Clock::now();
    }
  }
}

std::string Base64(const std::string& text) {
  // EVP_EncodeBlock writes four characters per three bytes plus a closing NUL, hence the extra
  // byte. Its return value excludes that NUL, so the resize drops it: "u:p" uses five bytes and
  // ends as four characters.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

ForwardProxy::ForwardProxy() = default;

ForwardProxy::~ForwardProxy() {
  Stop();
}

bool ForwardProxy::Start(const ProxyOptions& options) {
  options_ = options;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  const int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port zero in the zeroed address lets the kernel pick a free port, which getsockname reads
  // back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 128) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  threads_ = std::make_unique<ConnectionThreads>(kMaxConnections);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void ForwardProxy::Stop() {
  // exchange makes only the first call do the work. Track cuts any socket added after stopping_ is
  // set, so one accepted or connected during the stop is not left running.
  if (stopping_.exchange(true)) return;
  if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
  }
  if (threads_) threads_->shutdown();
  // Closed only after the accept thread is joined, so the descriptor number cannot be reused while
  // it is still polled.
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

void ForwardProxy::SetCredentials(const ProxyOptions& options) {
  std::lock_guard<std::mutex> guard(lock_);
  options_ = options;
}

ProxyOptions ForwardProxy::Options() const {
  std::lock_guard<std::mutex> guard(lock_);
  return options_;
}

std::string ForwardProxy::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void ForwardProxy::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    const int ready = poll(&p, 1, kPollMs);
    if (ready <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Tracking before queueing lets Stop cut a connection still waiting for a thread. The task
    // untracks before closing, so Stop never shuts down a number already closed and possibly
    // reused.
    Track(fd, true);
    threads_->enqueue([this, fd] {
      Serve(fd);
      Track(fd, false);
      close(fd);
    });
  }
}

void ForwardProxy::Track(int fd, bool open) {
  std::lock_guard<std::mutex> guard(lock_);
  if (open) {
    open_.insert(fd);
    if (stopping_.load()) shutdown(fd, SHUT_RDWR);
  } else {
    open_.erase(fd);
  }
}

size_t ForwardProxy::Record(const ProxiedRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(request);
  changed_.notify_all();
  // requests_ only grows, so the index stays valid for later Update calls.
  return requests_.size() - 1;
}

void ForwardProxy::Update(size_t index, const std::function<void(ProxiedRequest&)>& change) {
  std::lock_guard<std::mutex> guard(lock_);
  change(requests_[index]);
  changed_.notify_all();
}

void ForwardProxy::Serve(int client) {
  std::string head;
  std::string rest;
  if (!ReadHead(client, stopping_, head, rest)) return;
  ProxiedRequest request;
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.find(' ', sp1 + 1);
  // A malformed request line leaves method and target empty, which SplitTarget rejects. As a
  // result, sp2 is used further down only when it was found.
  if (sp1 != std::string::npos && sp2 != std::string::npos) {
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  }
  // Sends a bodiless answer that closes the connection, then records the status, counts the reply
  // bytes and marks the request finished.
  auto answer = [&](size_t index, int status, const std::string& text) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\n";
    if (status == 407) reply += "Proxy-Authenticate: Basic realm=\"testbed\"\r\n";
    reply += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(client, reply.data(), reply.size());
    Update(index, [&](ProxiedRequest& r) {
      r.status = status;
      r.bytesToClient += static_cast<int64_t>(reply.size());
      r.finished = true;
    });
  };
  std::string path;
  const bool parsed = SplitTarget(request.method, request.target, request.host, request.port, path);
  const ProxyOptions options = Options();
  // Options are read once per request. The header must equal "Basic " plus the base64 of
  // user:password exactly, and an empty user lets everything through.
  request.authorized =
      options.user.empty() || HeaderValue(head, "Proxy-Authorization") ==
                                  "Basic " + Base64(options.user + ":" + options.password);
  // Recording before any rejection puts 400 and 407 requests in requests_ as well, where
  // WaitForFinished counts them.
  const size_t index = Record(request);
  if (!parsed) return answer(index, 400, "Bad Request");
  if (!request.authorized) return answer(index, 407, "Proxy Authentication Required");
  const int origin = ConnectLoopback(request.host, request.port);
  if (origin < 0) return answer(index, 502, "Bad Gateway");
  Track(origin, true);
  int64_t toClient = 0;
  if (request.method == "CONNECT") {
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    SendAll(client, ok.data(), ok.size());
    toClient += static_cast<int64_t>(ok.size());
    Update(index, [](ProxiedRequest& r) { r.status = 200; });
    // Bytes the client sent right after its CONNECT head were read along with it, so they must
    // reach the origin before relaying.
    if (rest.empty() || SendAll(origin, rest.data(), rest.size()))
      Relay(client, origin, stopping_, toClient);
  } else {
    // One request per connection both ways keeps the relay a plain copy: the origin closes after
    // its answer, and the client is told so.
    std::string out = request.method + " " + path + line.substr(sp2) + "\r\n" +
                      WithoutHeaders(head.substr(lineEnd + 2),
                                     {"Proxy-Authorization", "Proxy-Connection", "Connection",
                                      "Keep-Alive"}) +
                      "Connection: close\r\n\r\n" + rest;
    std::string answerHead;
    std::string answerRest;
    if (SendAll(origin, out.data(), out.size()) &&
        ReadHead(origin, stopping_, answerHead, answerRest)) {
      const std::string statusLine = answerHead.substr(0, answerHead.find("\r\n"));
      const std::string back = statusLine + "\r\n" +
                               WithoutHeaders(answerHead.substr(statusLine.size() + 2),
                                              {"Connection", "Keep-Alive", "Proxy-Connection"}) +
                               "Connection: close\r\n\r\n" + answerRest;
      // status stays 0 for a forwarded request, and the origin's answer is kept here instead.
      Update(index, [&](ProxiedRequest& r) { r.originStatusLine = statusLine; });
      if (SendAll(client, back.data(), back.size())) {
        toClient += static_cast<int64_t>(back.size());
        Relay(client, origin, stopping_, toClient);
      }
    } else {
      Track(origin, false);
      close(origin);
      return answer(index, 502, "Bad Gateway");
    }
  }
  Track(origin, false);
  close(origin);
  Update(index, [&](ProxiedRequest& r) {
    r.bytesToClient += toClient;
    r.finished = true;
  });
}

std::vector<ProxiedRequest> ForwardProxy::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

size_t ForwardProxy::CountPassed(const std::string& method, const std::string& host) const {
  std::lock_guard<std::mutex> guard(lock_);
  size_t count = 0;
  for (const ProxiedRequest& r : requests_) {
    // Status 0 means forwarded or not yet answered, and 200 means a tunnel. Authorized requests
    // answered 400 or 502 are therefore skipped, though one still in progress counts until it gets
    // such an answer.
    if (!r.authorized || (r.status != 0 && r.status != 200)) continue;
    if ((method.empty() || r.method == method) && (host.empty() || r.host == host)) ++count;
  }
  return count;
}

bool ForwardProxy::WaitForFinished(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is checked before waiting and after each notification. Rejected requests count
  // as finished, and false means the timeout came first.
  return changed_.wait_for(guard, timeout, [&] {
    size_t finished = 0;
    for (const ProxiedRequest& r : requests_) finished += r.finished ? 1 : 0;
    return finished >= count;
  });
}

}  // namespace testbed
