// Folders held by descriptor: openat beneath the folder before, fdopendir.
#include "host/disk/held_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace qvd {

namespace {

// A name of exactly one component: no separator, not "." or "..".
bool OneComponent(std::string_view name) {
  // With a separator or "..", openat would walk to another folder. A NUL would cut the name short
  // at c_str(), so that "A\0B" opened "A".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

HeldEntry::Type TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return HeldEntry::Type::Folder;
  if (S_ISREG(mode)) return HeldEntry::Type::File;
  if (S_ISLNK(mode)) return HeldEntry::Type::Link;
  return HeldEntry::Type::Other;
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so only one object closes the descriptor.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// The error is written only on failure, when the folder returned holds -1 and Open() is false.
HeldFolder HeldFolder::OpenRoot(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return HeldFolder(fd);
}

HeldFolder HeldFolder::OpenFolder(std::string_view name, int& error) const {
  if (!OneComponent(name)) {
    error = EINVAL;
    return HeldFolder();
  }
  const std::string component(name);
  // The name is looked up from the held descriptor, so renaming this folder meanwhile changes
  // nothing.
  const int fd = ::openat(fd_, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) error = errno;
  return HeldFolder(fd);
}

// When reading fails midway, the entries gathered so far stay in the list.
bool HeldFolder::List(std::vector<HeldEntry>& entries, int& error) const {
  entries.clear();
  // fdopendir takes the descriptor it is given: hand it a duplicate, so this
  // folder stays held after the listing.
  const int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) {
    error = errno;
    return false;
  }
  // On success the stream owns the duplicate and closedir closes it. The duplicate shares its read
  // position with fd_, so without the rewind a second listing would start at the end.
  DIR* dir = ::fdopendir(dup);
  if (!dir) {
    error = errno;
    ::close(dup);
    return false;
  }
  ::rewinddir(dir);
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call because fstatat may have set it.
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    HeldEntry entry;
    entry.name = std::string(name);
    struct stat st {};
    // An entry that cannot be examined, such as one just removed, is still listed, with type Other
    // and zeros.
    if (::fstatat(fd_, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.type = TypeOf(st.st_mode);
      entry.size = static_cast<uint64_t>(st.st_size);
      entry.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      entry.device = st.st_dev;
      entry.inode = st.st_ino;
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  // Saved first, since closedir may change errno.
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) {
    error = read_error;
    return false;
  }
  return true;
}

int HeldFolder::OpenFile(std::string_view name, int& error) const {
  if (!OneComponent(name)) {
    error = EINVAL;
    return -1;
  }
  const std::string component(name);
  // O_NONBLOCK: a FIFO put in the file's place must not hold the open.
  const int fd =
      ::openat(fd_, component.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  // Checks the opened file itself, not its name, so a later swap cannot matter.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = EACCES;
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // The flag served only the open; the caller gets and must close an ordinary blocking descriptor.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace qvd
