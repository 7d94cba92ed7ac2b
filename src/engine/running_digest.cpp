/*
 * Hashes the first total bytes of a file on a background thread while the downloader is still
 * writing it. Settle raises the settled mark under lock_ and wakes the thread. Run reads and
 * hashes up to that mark, publishing claimed_ before each read and hashed_ after it. NoteWrite
 * checks a write's offset against claimed_ and marks the digest stale. Finish waits for a complete
 * hash or abandons it, and returns text only for a full, unstale pass.
 */
#include "engine/running_digest.h"

#include <algorithm>
#include <vector>

#include "platform/os/sized_file.h"
#include "log/simple_log.h"

namespace ns_NUK {

namespace {

constexpr int64_t kReadBlock = 1 << 20;

const char* NameOf(DigestKind kind) {
  return kind == DigestKind::kSha256 ? "sha256" : "md5";
}

}  // namespace

RunningDigest::RunningDigest(const std::string& path, int64_t total, DigestKind kind)
    : total_(total), kind_(kind) {
  int error = 0;
  fd_ = nuv::os::OpenRead(path, error);
  if (fd_ < 0) {
    NUV_LOG(2, "[WARN] multi, running %s not started, open err=[%d].", NameOf(kind_), error);
    return;
  }
  // The thread starts only when the open succeeded. Otherwise hashed_ stays 0, so Finish returns
  // empty for any nonzero total.
  thread_ = std::thread(&RunningDigest::Run, this);
}

RunningDigest::~RunningDigest() {
  Stop();
  if (fd_ >= 0) nuv::os::CloseFd(fd_);
}

void RunningDigest::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    abandoned_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RunningDigest::Settle(int64_t upTo) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The settled mark only rises: a lower or repeated value is ignored without waking the thread.
    if (upTo <= settled_) return;
    settled_ = std::min(upTo, total_);
  }
  wake_.notify_all();
}

void RunningDigest::NoteWrite(int64_t offset) {
  if (offset < claimed_.load()) stale_.store(true);
}

std::string RunningDigest::Finish() {
  bool whole = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    whole = settled_ >= total_;
    // With bytes still unsettled, the thread would wait forever, so it is told to give up instead.
    if (!whole) abandoned_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (!whole || hashed_.load() != total_) return {};
  if (stale_.load()) {
    NUV_LOG(3, "[INFO] multi, running %s dropped: hashed bytes were written again.",
            NameOf(kind_));
    return {};
  }
  return hex_;
}

void RunningDigest::Run() {
  DigestHasher hasher(kind_);
  std::vector<unsigned char> block(static_cast<size_t>(kReadBlock));
  int64_t at = 0;
  while (at < total_ && !stale_.load()) {
    int64_t end = 0;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // Example: with at 0 and settled 3 MiB, the reads cover [0, 1 MiB), [1, 2 MiB) and [2, 3
      // MiB). Each later block then waits for the next Settle.
      wake_.wait(guard, [&] { return abandoned_ || settled_ > at; });
      if (abandoned_) return;
      end = std::min(settled_, at + kReadBlock);
    }
    // Publishing the claim before reading means a write below it, checked after the write, always
    // sets stale_.
    claimed_.store(end);
    if (!nuv::os::ReadAt(fd_, at, block.data(), end - at) ||
        !hasher.Update(block.data(), static_cast<size_t>(end - at))) {
      NUV_LOG(2, "[WARN] multi, running %s read failed at=[%lld].", NameOf(kind_),
              static_cast<long long>(at));
      return;
    }
    at = end;
    hashed_.store(at);
  }
  // The digest text is kept only when the loop reached total; a stale stop or an abandoned wait
  // leaves it empty.
  if (at == total_) hex_ = hasher.FinalHex();
}

}  // namespace ns_NUK
