#include "host/disk/folder_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/io_errors.h"

namespace qvd {
namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> SplitDosName(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The entry of `dir` that `part` names: itself when it exists, else the one
// whose name differs only in case. Empty when there is none.
fs::path FindEntry(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  if (part == "." || part == "..") return dir / part;
  if (fs::exists(fs::symlink_status(dir / part, ec))) return dir / part;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameIgnoringCase(entry.path().filename().string(), part)) return entry.path();
  }
  return {};
}

}  // namespace

int DosResolve(const fs::path& dir, std::string_view dos_name, fs::path& found) {
  const std::vector<std::string> parts = SplitDosName(dos_name);
  if (parts.empty()) return DosFileNotFound;
  fs::path at = dir;
  if (!dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/')) at = "/";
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

int DosOpenRead(const fs::path& dir, std::string_view dos_name, int& fd) {
  fs::path path;
  if (int code = DosResolve(dir, dos_name, path); code != IoOk) return code;
  // Only a regular file is a DOS file. A FIFO, socket, device or folder is
  // refused as DOS refuses a directory, and the open itself never waits: a
  // FIFO with no writer would hold a blocking open for ever.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return DosAccessDenied;
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    fd = -1;
    return DosAccessDenied;
  }
  return IoOk;
}

}  // namespace qvd
