// Opening a path of a disk folder beneath it: by openat2, or by a walk that reads each link.
#include "host/disk/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

namespace qvd {

namespace {

// As the kernel counts them (MAXSYMLINKS).
constexpr int MaxLinks = 40;

// Set once the kernel has answered that it has no openat2 (before 5.6, or
// a seccomp filter that does not let it through).
std::atomic<bool> no_openat2{false};

void SplitInto(std::string_view path, std::deque<std::string>& parts, bool at_front) {
  std::vector<std::string> split;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) split.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (at_front) {
    parts.insert(parts.begin(), split.begin(), split.end());
  } else {
    parts.insert(parts.end(), split.begin(), split.end());
  }
}

// The folders walked into below the root, as descriptors that pin them:
// a name swapped for a link behind the walk's back cannot move it.
class Chain {
 public:
  explicit Chain(int root_fd) : root_fd_(root_fd) {}
  ~Chain() {
    for (int fd : fds_) ::close(fd);
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  int Here() const { return fds_.empty() ? root_fd_ : fds_.back(); }
  void Enter(int fd) { fds_.push_back(fd); }
  bool Leave() {
    if (fds_.empty()) return false;
    ::close(fds_.back());
    fds_.pop_back();
    return true;
  }

 private:
  int root_fd_;
  std::vector<int> fds_;
};

int Fail(int error) {
  errno = error;
  return -1;
}

// One component at a time, each looked at without following it: a folder is
// entered, a link is read and its target walked in its place (an absolute
// one, or one whose ".." climbs past the root, leads out), and only the last
// component is opened with `flags`, still without following a link.
int Walk(int root_fd, std::string_view relative, int flags) {
  std::deque<std::string> todo;
  SplitInto(relative, todo, false);
  Chain chain(root_fd);
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!chain.Leave()) return Fail(EXDEV);
      continue;
    }
    const int fd = ::openat(chain.Here(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      return Fail(error);
    }
    if (S_ISLNK(st.st_mode)) {
      ::close(fd);
      if (++links > MaxLinks) return Fail(ELOOP);
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
      const ssize_t n = ::readlinkat(chain.Here(), part.c_str(), target.data(), target.size());
      if (n < 0) return -1;
      if (static_cast<std::size_t>(n) == target.size()) return Fail(ENAMETOOLONG);
      target.resize(static_cast<std::size_t>(n));
      if (target.empty()) return Fail(ENOENT);
      if (target.front() == '/') return Fail(EXDEV);
      SplitInto(target, todo, true);
      continue;
    }
    if (!todo.empty()) {
      if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail(ENOTDIR);
      }
      chain.Enter(fd);
      continue;
    }
    ::close(fd);
    return ::openat(chain.Here(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  }
  // The path ends in the folder reached: the root, ".", or "..".
  return ::openat(chain.Here(), ".", flags | O_CLOEXEC);
}

}  // namespace

int OpenBeneath(int root_fd, std::string_view relative, int flags, Beneath way) {
  if (way == Beneath::Kernel && !no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    const long fd = ::syscall(SYS_openat2, root_fd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // A rename anywhere on the system while a ".." was resolved: the kernel
    // cannot vouch for it this time, the walk can.
    if (errno == EAGAIN) return Walk(root_fd, relative, flags);
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
    no_openat2.store(true, std::memory_order_relaxed);
  }
  return Walk(root_fd, relative, flags);
}

}  // namespace qvd
