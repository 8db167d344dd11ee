// Opening a file or folder of a collection again, as its walk found it.
#include "host/collection/in_collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "host/disk/descriptor.h"

namespace qvd {

namespace {

// The folder that holds the last part of `rel`, held, and that last part.
HeldFolder OpenParent(const std::string& root, const std::string& rel, std::string& last,
                      int& error) {
  // For "a/b/c.txt" this opens the root, then "a" beneath it, then "b" beneath that, and leaves
  // "c.txt" in `last`. The loop stops at the first folder that does not open, so callers must
  // check Open() before they use `last`.
  HeldFolder at = HeldFolder::OpenRoot(root, error);
  std::size_t from = 0;
  for (std::size_t slash = rel.find('/'); at.Open() && slash != std::string::npos;
       slash = rel.find('/', from)) {
    at = at.OpenFolder(std::string_view(rel).substr(from, slash - from), error);
    from = slash + 1;
  }
  last = rel.substr(from);
  return at;
}

}  // namespace

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  // With a null buffer realpath allocates the result, so it is copied and then freed here.
  std::string out = real;
  std::free(real);
  return out;
}

bool LiesBeneath(const std::string& real, int fd) {
  // An empty `real` is what RealPath gives on failure, and it must not match every path.
  if (real.empty()) return false;
  char target[4096];
  const ssize_t n = ::readlink(FdPath(fd).c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  // readlink adds no closing NUL, so the length has to come from `n`.
  const std::string_view at(target, static_cast<std::size_t>(n));
  // The byte after the prefix must be a slash: "/data/set" holds "/data/set/x" but not
  // "/data/set2/x". When `real` is "/", its own slash serves.
  return at.size() > real.size() && at.starts_with(real) &&
         (real.back() == '/' || at[real.size()] == '/');
}

int OpenInCollection(const std::string& root, const std::string& rel) {
  int why = 0;
  std::string name;
  const HeldFolder at = OpenParent(root, rel, name, why);
  if (!at.Open()) return -1;
  const int fd = at.OpenFile(name, why);
  // Only ELOOP, a link as the last part, goes on to the second attempt.
  if (fd >= 0 || why != ELOOP) return fd;
  // The link is followed first and the open descriptor judged afterwards, so swapping the link in
  // between cannot change what was checked. O_NONBLOCK keeps a FIFO from blocking the open before
  // S_ISREG refuses it.
  const int linked = ::openat(at.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (linked >= 0 && ::fstat(linked, &st) == 0 && S_ISREG(st.st_mode) &&
      LiesBeneath(RealPath(root), linked)) {
    return linked;
  }
  if (linked >= 0) ::close(linked);
  return -1;
}

HeldFolder OpenFolderInCollection(const std::string& root, const std::string& rel, int& error) {
  // An empty `rel` has no last part to open beneath a parent.
  if (rel.empty()) return HeldFolder::OpenRoot(root, error);
  std::string name;
  const HeldFolder at = OpenParent(root, rel, name, error);
  if (!at.Open()) return HeldFolder();
  return at.OpenFolder(name, error);
}

}  // namespace qvd
