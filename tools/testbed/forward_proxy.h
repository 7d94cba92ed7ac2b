// A forward proxy on loopback, for tests of clients that must go through one: requests with an
// absolute URI (GET, HEAD, POST, ... with Range and bodies) are sent on to the origin, CONNECT
// opens a tunnel (https stays end to end between client and origin). Basic authentication when
// asked for. Every host name means 127.0.0.1 (loopback addresses stay as they are), so nothing
// leaves the machine and a client that reached a name must have come through here (it cannot
// resolve it itself).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testbed/task_queue.h"

namespace testbed {

struct ProxyOptions {
  std::string user;  // empty: no authentication demanded
  std::string password;
};

struct ProxiedRequest {
  std::string method;  // "CONNECT", "GET", ...
  std::string target;  // as in the request line
  std::string host;    // the name or address asked for, without port
  int port = 0;
  bool authorized = false;  // false: answered 407
  int status = 0;           // the proxy's own answer (200 for a tunnel, 407, 400, 502); 0 forwarded
  std::string originStatusLine;  // a forwarded request's answer from the origin
  int64_t bytesToClient = 0;     // everything sent back, answer heads included
  bool finished = false;
};

class ForwardProxy {
 public:
  ForwardProxy();
  ~ForwardProxy();  // stops
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  // Listens on 127.0.0.1, a free port. False when it cannot.
  bool Start(const ProxyOptions& options = {});
  // Cuts every connection and tunnel and joins every thread. Safe to call twice.
  void Stop();

  // What later requests must present (clients holding the old credentials are refused).
  void SetCredentials(const ProxyOptions& options);

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string Url() const;
  std::vector<ProxiedRequest> Requests() const;
  // Requests with this method ("" any) whose host is `host` ("" any) that were let through.
  size_t CountPassed(const std::string& method, const std::string& host = "") const;
  // Waits until `count` requests have finished (answered and closed).
  bool WaitForFinished(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  size_t Record(const ProxiedRequest& request);
  void Update(size_t index, const std::function<void(ProxiedRequest&)>& change);
  void Track(int fd, bool open);
  ProxyOptions Options() const;

  ProxyOptions options_;  // guarded by lock_ once started
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::unique_ptr<ConnectionThreads> threads_;
  mutable std::mutex lock_;  // guards requests_, open_ and options_
  mutable std::condition_variable changed_;
  std::vector<ProxiedRequest> requests_;
  std::set<int> open_;  // sockets of connections being served, to cut them on Stop
};

}  // namespace testbed
