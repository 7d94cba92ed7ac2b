/*
 * Wraps single POSIX file calls for the download engine and hands back errno values. Opens never
 * follow a final symbolic link. Positioned reads and writes loop over partial transfers and EINTR.
 * Sizes and offsets travel as int64_t and are cast to off_t at each call.
 */
#include "platform/os/sized_file.h"

#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace nuv::os {

bool UnlinkFile(const std::string& path, int* error) {
  // A missing file counts as removed, so a repeated cleanup call still succeeds; `error` may be
  // null and is then left unset.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (error) *error = errno;
  return false;
}

bool MakeDirectories(const std::string& folder) {
  if (folder.empty()) return false;
  // Each prefix that ends just before a '/', and then the whole text, is tried in turn; starting
  // at 1 keeps a leading '/' from giving an empty part, so "/a/b" tries "/a" and then "/a/b".
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (IsDirectory(part)) continue;
    // EEXIST is let through because another process may have made the folder meanwhile; the final
    // IsDirectory check still rejects a plain file under the name.
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(folder);
}

int CreateForWrite(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  error = fd < 0 ? errno : 0;
  return fd;
}

int OpenReadWrite(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return fd;
}

int OpenRead(const std::string& path, int& error) {
  // Non-blocking: a FIFO under the name must not hold the download at the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return fd;
}

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

int Reserve(int fd, int64_t size) {
  if (size <= 0) return 0;
  // posix_fallocate returns its error number instead of setting errno, so that number is passed on
  // as is.
  return posix_fallocate(fd, 0, static_cast<off_t>(size));
}

int ReserveBeyondEnd(int fd, int64_t offset, int64_t length) {
  if (length <= 0) return 0;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) ==
      0)
    return 0;
  return errno;
}

bool WriteAt(int fd, int64_t offset, const void* data, int64_t length, int& error) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = pwrite(fd, p, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    // A write of zero bytes would repeat forever, so it ends the loop as EIO.
    if (n == 0) {
      error = EIO;
      return false;
    }
    p += n;
    offset += n;
    length -= n;
  }
  error = 0;
  return true;
}

bool ReadAt(int fd, int64_t offset, void* data, int64_t length) {
  char* p = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t n = pread(fd, p, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the file came before `length` bytes, so a file that is too short gives
    // false.
    if (n <= 0) return false;
    p += n;
    offset += n;
    length -= n;
  }
  return true;
}

bool Truncate(int fd, int64_t size, int& error) {
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    error = 0;
    return true;
  }
  error = errno;
  return false;
}

int64_t FdSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RenameFile(const std::string& from, const std::string& to, int& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) {
    error = 0;
    return true;
  }
  error = errno;
  return false;
}

}  // namespace nuv::os
