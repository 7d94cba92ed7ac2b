// A small file system of a test's own (tmpfs, needs root), and a way to fill it up.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace enginetest {

class SmallDisk {
 public:
  // Mounts a tmpfs of `size` ("6m") at the folder, made if missing; Path() is empty when it
  // could not be mounted.
  SmallDisk(const std::string& folder, const std::string& size) {
    std::filesystem::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) path_ = folder;
  }
  ~SmallDisk() {
    if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes a file until the file system is full (bounded by limit bytes); the bytes written.
inline int64_t FillUp(const std::string& path, int64_t limit) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string chunk(64 * 1024, 'f');
  int64_t written = 0;
  while (written < limit) {
    const ssize_t n = write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    written += n;
  }
  close(fd);
  return written;
}

}  // namespace enginetest
