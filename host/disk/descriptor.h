// A file descriptor owned for a scope, and the name that opens the file a
// descriptor is open on: what the walks that hold files and folders by
// descriptor share.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

namespace qvd {

// A descriptor closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A descriptor's own name, which the file system answers for the file it is
// open on: a library that takes only a path is handed the file held, never a
// path that could be swapped.
inline std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace qvd
