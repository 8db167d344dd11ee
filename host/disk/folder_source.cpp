// DOS names on a host folder, and reading the files they name.
#include "host/disk/folder_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/descriptor.h"
#include "host/disk/disk_promise.h"
#include "host/disk/dos_name.h"

namespace qvd {
namespace fs = std::filesystem;

namespace {

// The DOS error for a failed open beneath the disk folder. A name that leads
// out of the folder is refused as a file that is no DOS file is.
int DosErrorOf(int error, bool last) {
  switch (error) {
    case ENOENT: return last ? DosFileNotFound : DosPathNotFound;
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    default: return DosAccessDenied;  // EXDEV, ELOOP, EACCES and the rest
  }
}

// The entry of the folder `dir_fd` that `part` names: itself when it
// exists, else the one whose name differs only in case. Empty when there is
// none.
std::string FindEntry(int dir_fd, const std::string& part) {
  struct stat st {};
  if (::fstatat(dir_fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return part;
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return {};
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return {};
  }
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && SameDosName(name, part)) {
      found = name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The path beneath `root_fd` that a DOS name means, each part found as DOS
// finds it, each folder on the way opened beneath the root.
int ResolveBeneath(int root_fd, std::string_view dos_name, Beneath way, std::string& relative) {
  std::vector<std::string> parts;
  if (int code = SplitDosName(dos_name, parts); code != IoOk) return code;
  if (parts.empty()) return DosFileNotFound;
  relative.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Fd dir(OpenBeneath(root_fd, relative, O_PATH | O_DIRECTORY, way));
    if (dir.get() < 0) return DosErrorOf(errno, false);
    const std::string name = FindEntry(dir.get(), parts[i]);
    if (name.empty()) return i + 1 == parts.size() ? DosFileNotFound : DosPathNotFound;
    relative += (relative.empty() ? "" : "/") + name;
  }
  return IoOk;
}

}  // namespace

// The name is read as on any disk (dos_name.h): the folder is the disk's
// root, and no name leads out of it.
int DosResolve(const fs::path& dir, std::string_view dos_name, fs::path& found, Beneath way) {
  Fd root(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return DosPathNotFound;
  std::string relative;
  if (int code = ResolveBeneath(root.get(), dos_name, way, relative); code != IoOk) return code;
  found = dir / relative;
  return IoOk;
}

namespace {

// Whether the file `name` at the top of the folder `root_fd` promises a
// disk, by its name or its first bytes; a link is not followed.
bool PromisesDisk(int root_fd, const std::string& name) {
  if (DiskLikeName(name)) return true;
  Fd file(::openat(root_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::vector<uint8_t> head(PromiseHeadBytes);
  const ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
  return got > 0 && LooksLikeDisk(head.data(), static_cast<std::size_t>(got),
                                  static_cast<uint64_t>(st.st_size));
}

}  // namespace

fs::path FolderDiskRoot(const fs::path& folder) {
  fs::path found;
  if (DosResolve(folder, "DISKID.QVD", found) == IoOk) return folder;
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return folder;
  const int list_fd = ::dup(root.get());
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    return folder;
  }
  std::vector<std::string> folders, files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    Fd sub(OpenBeneath(root.get(), name, O_PATH | O_DIRECTORY));
    (sub.get() >= 0 ? folders : files).push_back(name);
  }
  ::closedir(dir);
  if (folders.size() != 1 || DosResolve(folder / folders[0], "DISKID.QVD", found) != IoOk) {
    return folder;
  }
  // A disk folder with other disks beside it is one disk of a collection.
  for (const std::string& name : files) {
    if (PromisesDisk(root.get(), name)) return folder;
  }
  return folder / folders[0];
}

FolderSource::~FolderSource() {
  for (int fd : open_) ::close(fd);
}

int FolderSource::Open(std::string_view dos_name, int& handle) {
  Fd root(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return DosPathNotFound;
  std::string relative;
  if (int code = ResolveBeneath(root.get(), dos_name, way_, relative); code != IoOk) return code;
  // Only a regular file is a DOS file. A FIFO, socket, device or folder is
  // refused as DOS refuses a directory, and is never opened for reading: a
  // device may act on an open, a FIFO with no writer would hold it for ever.
  Fd look(OpenBeneath(root.get(), relative, O_PATH, way_));
  if (look.get() < 0) return DosErrorOf(errno, true);
  struct stat seen {};
  if (::fstat(look.get(), &seen) != 0 || !S_ISREG(seen.st_mode)) return DosAccessDenied;
  Fd fd(OpenBeneath(root.get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, way_));
  if (fd.get() < 0) return DosErrorOf(errno, true);
  // The name may have been replaced between the look and the open.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev ||
      st.st_ino != seen.st_ino) {
    return DosAccessDenied;
  }
  handle = fd.release();
  open_.insert(handle);
  return IoOk;
}

int FolderSource::Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  if (!open_.contains(handle)) return RtFileNotOpen;
  for (;;) {
    const ssize_t n = ::read(handle, buffer, want);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return IoOk;
    }
    if (errno != EINTR) return RtDiskReadError;
  }
}

int FolderSource::Close(int handle) {
  if (open_.erase(handle) == 0) return RtFileNotOpen;
  return ::close(handle) == 0 ? IoOk : RtDiskReadError;
}

}  // namespace qvd
