#include "analytics/sdk/staging_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/os/file_trust.h"

namespace analytics_sdk {

bool LooksLikeRecord(const std::string& line) {
  if (line.size() < 2 || line.front() != '{' || line.back() != '}') return false;
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth < 0) return false;
      if (depth == 0 && i + 1 != line.size()) return false;
    }
  }
  return depth == 0 && !inString;
}

namespace {

// Collects lines from the end of the file towards its start.
class BackwardLines {
 public:
  BackwardLines(size_t maxLines) : maxLines_(maxLines) {}

  // Feeds one complete line (found right to left); true when enough were found.
  bool Take(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (LooksLikeRecord(line)) found_.push_back(std::move(line));
    return found_.size() >= maxLines_;
  }

  std::vector<std::string> InFileOrder() {
    std::reverse(found_.begin(), found_.end());
    return std::move(found_);
  }

 private:
  size_t maxLines_;
  std::vector<std::string> found_;
};

// The instances of the program that share the temporary folder (a run and its fork instance)
// load and append the file at any moment: a load reads and empties it, and records appended
// between those two steps would be lost. Both hold the file's lock meanwhile. The holder is only
// ever another instance's short read or write, so the wait is long enough for a slow machine;
// true when the lock is held.
constexpr int kLockTries = 1000;  // 10 s in 10 ms steps
bool LockForUse(int fd) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    ::usleep(10 * 1000);
  }
  return false;
}

// Opens the file for reading (and writing when asked), never through a link and only when it is
// ours (a regular file of this process's user with no second name: a FIFO in its place would
// hold the reader, a file of someone else's or a hard link to one must not be read as our
// records nor emptied); nullptr when it can't. With discard, a name held by anything not ours is
// removed (the name only, never what it leads to).
FILE* OpenStaging(const std::string& path, bool write, bool discard) {
  const int fd =
      ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return nullptr;
  FILE* file = nuv::os::IsOwnRegularFd(fd) ? fdopen(fd, "rb") : nullptr;
  if (file) return file;
  if (fd >= 0) ::close(fd);
  if (discard) ::unlink(path.c_str());
  return nullptr;
}

// Opens the file for appending, created when missing; what holds the name and is not ours (see
// OpenStaging) is removed and the file made anew, never appended to. -1 when that fails.
int OpenForAppend(const std::string& path) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(path.c_str(), flags, 0600);
    if (nuv::os::IsOwnRegularFd(fd)) return fd;
    if (fd >= 0) {
      ::close(fd);
    } else if (errno == EEXIST) {
      flags &= ~O_EXCL;  // made by someone a moment ago (the other instance): judged again
      continue;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    flags |= O_EXCL;  // the next one must be ours from its first byte
  }
  return -1;
}

std::vector<std::string> ReadRecords(FILE* file, size_t maxLines) {
  BackwardLines lines(maxLines);
  struct stat st {};
  off_t pos = (fstat(fileno(file), &st) == 0) ? st.st_size : 0;
  const off_t stopAt = pos > static_cast<off_t>(kMaxStagingScanBytes)
                           ? pos - static_cast<off_t>(kMaxStagingScanBytes)
                           : 0;

  constexpr size_t kBlock = 64 * 1024;
  std::vector<char> block(kBlock);
  std::string carry;      // the right part of a line whose start is not read yet, reversed
  bool overlong = false;  // the current line passed the length limit and is being skipped
  bool done = false;
  while (!done && pos > stopAt) {
    const size_t n = static_cast<size_t>(std::min<off_t>(kBlock, pos - stopAt));
    pos -= static_cast<off_t>(n);
    if (fseeko(file, pos, SEEK_SET) != 0 || std::fread(block.data(), 1, n, file) != n) break;
    for (size_t i = n; i-- > 0 && !done;) {
      const char c = block[i];
      if (c == '\n') {
        if (!overlong && !carry.empty()) {
          std::string line(carry.rbegin(), carry.rend());
          done = lines.Take(std::move(line));
        }
        carry.clear();
        overlong = false;
      } else if (!overlong) {
        carry.push_back(c);
        if (carry.size() > kMaxStagedLineBytes) {
          carry.clear();
          overlong = true;
        }
      }
    }
  }
  // The first line of the file has no newline before it; a line cut by the scan limit is not
  // taken.
  if (!done && pos == 0 && !overlong && !carry.empty())
    lines.Take(std::string(carry.rbegin(), carry.rend()));
  return lines.InFileOrder();
}

}  // namespace

std::vector<std::string> ReadStagedRecords(const std::string& path, size_t maxLines) {
  if (maxLines == 0) return {};
  FILE* file = OpenStaging(path, false, false);
  if (!file) return {};
  std::vector<std::string> records = ReadRecords(file, maxLines);
  std::fclose(file);
  return records;
}

std::vector<std::string> TakeStagedRecords(const std::string& path, size_t maxLines) {
  FILE* file = OpenStaging(path, true, true);
  if (!file) return {};
  if (!LockForUse(fileno(file))) {
    // Emptied without the lock, records another instance appends meanwhile would be lost: the
    // file is left as it is for a later load.
    std::fclose(file);
    return {};
  }
  std::vector<std::string> records;
  if (maxLines > 0) records = ReadRecords(file, maxLines);
  if (::ftruncate(fileno(file), 0) != 0) {
    // Nothing more to do: the next write appends after the old records.
  }
  std::fclose(file);  // and with it the lock
  return records;
}

bool WriteStagedRecords(const std::string& path, const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record + "\n";
  // Never through a link, and a FIFO in its place cannot hold the writer.
  const int fd = OpenForAppend(path);
  if (fd < 0) return false;
  // Without the lock (a holder stuck for long) the records are still appended: kept at the
  // small risk of a load emptying them unread, rather than dropped for sure.
  LockForUse(fd);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  return done == text.size() && closed;
}

}  // namespace analytics_sdk
