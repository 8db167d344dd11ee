// DOS names on a host folder, and reading the files they name.
#include "host/disk/folder_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/dos_name.h"

namespace qvd {
namespace fs = std::filesystem;

namespace {

// The entry of `dir` that `part` names: itself when it exists, else the one
// whose name differs only in case. Empty when there is none.
fs::path FindEntry(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / part, ec))) return dir / part;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameDosName(entry.path().filename().string(), part)) return entry.path();
  }
  return {};
}

}  // namespace

// The name is read as on any disk (dos_name.h): the folder is the disk's
// root, and no name leads out of it.
int DosResolve(const fs::path& dir, std::string_view dos_name, fs::path& found) {
  std::vector<std::string> parts;
  if (int code = SplitDosName(dos_name, parts); code != IoOk) return code;
  if (parts.empty()) return DosFileNotFound;
  fs::path at = dir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    fs::path next = FindEntry(at, parts[i]);
    const bool last = i + 1 == parts.size();
    if (next.empty()) return last ? DosFileNotFound : DosPathNotFound;
    std::error_code ec;
    if (!last && !fs::is_directory(next, ec)) return DosPathNotFound;
    at = next;
  }
  found = at;
  return IoOk;
}

FolderSource::~FolderSource() {
  for (int fd : open_) ::close(fd);
}

int FolderSource::Open(std::string_view dos_name, int& handle) {
  fs::path path;
  if (int code = DosResolve(dir_, dos_name, path); code != IoOk) return code;
  // Only a regular file is a DOS file. A FIFO, socket, device or folder is
  // refused as DOS refuses a directory, and the open itself never waits: a
  // FIFO with no writer would hold a blocking open for ever.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return DosAccessDenied;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT: return DosFileNotFound;
      case ENOTDIR: return DosPathNotFound;
      case EMFILE:
      case ENFILE: return DosTooManyOpenFiles;
      default: return DosAccessDenied;
    }
  }
  // The name may have been replaced between the look and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return DosAccessDenied;
  }
  open_.insert(fd);
  handle = fd;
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
