// What another process sends to a window's socket, as the window's listener serves it: every
// request frame up to the first broken or answer frame reaches the window in order (queries
// excepted), each query is answered with the window's identity and each sent frame with an
// acknowledgement; and the identity a query returns is the one the window holds, whatever its
// title.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/os/window_socket.h"

namespace {

using nuv::os::WindowFrame;
using nuv::os::WindowFrameHeader;
using nuv::os::WindowFrameKind;

const char kClassName[] = "NuvFuzzWindow";

struct Received {
  std::mutex lock;
  std::vector<WindowFrame> frames;
};

Received& Frames() {
  static Received received;
  return received;
}

// One listener for the whole run, at a handle of this process's own.
nuv::os::WindowSocketListener& Listener() {
  static nuv::os::WindowSocketListener listener(
      0x7E000000u | (static_cast<uint32_t>(getpid()) & 0xFFFFFFu), {kClassName, ""},
      [](const WindowFrame& frame) {
        std::lock_guard<std::mutex> hold(Frames().lock);
        Frames().frames.push_back(frame);
      });
  static const bool started = listener.Start();
  if (!started) std::abort();
  return listener;
}

int Connect(uint32_t handle) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  const std::string name = nuv::os::WindowSocketName(handle);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  // libFuzzer's timer signal interrupts blocking calls: those are retried.
  int result;
  while ((result = connect(fd, reinterpret_cast<sockaddr*>(&addr), len)) != 0 && errno == EINTR) {
  }
  if (result != 0 && errno != EISCONN) std::abort();
  return fd;
}

// The request frames as the format defines them, up to the first that ends the connection.
std::vector<WindowFrameHeader> ExpectedRequests(const uint8_t* data, size_t size,
                                                std::vector<size_t>* payloadOffsets) {
  std::vector<WindowFrameHeader> out;
  size_t offset = 0;
  while (out.size() < 1024 && offset + sizeof(WindowFrameHeader) <= size) {
    WindowFrameHeader h;
    std::memcpy(&h, data + offset, sizeof h);
    if (h.magic != nuv::os::kWindowFrameMagic || h.kind < 1 || h.kind > 4 ||
        h.length > nuv::os::kMaxWindowFramePayload ||
        offset + sizeof h + h.length > size) {
      break;
    }
    payloadOffsets->push_back(offset + sizeof h);
    out.push_back(h);
    offset += sizeof h + h.length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Well under the socket's buffer for the answers.
  if (size < 1 || size > 128 * 1024) return 0;
  // The title: the input's last bytes, whatever they are (NUL bytes included).
  const size_t titleSize = std::min<size_t>(size, 64);
  const std::string title(reinterpret_cast<const char*>(data) + size - titleSize, titleSize);
  nuv::os::WindowSocketListener& listener = Listener();
  listener.SetTitle(title);
  const std::optional<nuv::os::WindowIdentity> identity = nuv::os::QueryWindow(listener.Handle());
  FUZZ_CHECK(identity && identity->className == kClassName && identity->title == title);
  {
    std::lock_guard<std::mutex> hold(Frames().lock);
    Frames().frames.clear();
  }
  const int fd = Connect(listener.Handle());
  for (size_t done = 0; done < size;) {
    const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the listener ended the connection at a broken frame
    done += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string answers;
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answers.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // The listener closes the connection only after its last handler call returned.

  std::vector<size_t> payloads;
  const std::vector<WindowFrameHeader> requests = ExpectedRequests(data, size, &payloads);
  std::lock_guard<std::mutex> hold(Frames().lock);
  const std::vector<WindowFrame>& got = Frames().frames;
  size_t handled = 0;
  size_t answer = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    const WindowFrameHeader& h = requests[i];
    const auto kind = static_cast<WindowFrameKind>(h.kind);
    if (kind == WindowFrameKind::Query) {
      FUZZ_CHECK(answer + sizeof(WindowFrameHeader) <= answers.size());
      WindowFrameHeader a;
      std::memcpy(&a, answers.data() + answer, sizeof a);
      FUZZ_CHECK(a.kind == static_cast<uint32_t>(WindowFrameKind::Identity));
      FUZZ_CHECK(answers.compare(answer + sizeof a, a.length,
                                 std::string(kClassName) + '\0' + title) == 0);
      answer += sizeof a + a.length;
      continue;
    }
    FUZZ_CHECK(handled < got.size());
    const WindowFrame& frame = got[handled++];
    FUZZ_CHECK(static_cast<uint32_t>(frame.kind) == h.kind && frame.message == h.message &&
               frame.wParam == h.wParam && frame.payload.size() == h.length);
    FUZZ_CHECK(std::memcmp(frame.payload.data(), data + payloads[i], h.length) == 0);
    if (kind == WindowFrameKind::Send) {
      FUZZ_CHECK(answer + sizeof(WindowFrameHeader) <= answers.size());
      WindowFrameHeader a;
      std::memcpy(&a, answers.data() + answer, sizeof a);
      FUZZ_CHECK(a.magic == nuv::os::kWindowFrameMagic && a.length == 0 &&
                 a.kind == static_cast<uint32_t>(WindowFrameKind::Ack) && a.message == h.message);
      answer += sizeof a;
    }
  }
  FUZZ_CHECK(handled == got.size() && answer == answers.size());
  return 0;
}
