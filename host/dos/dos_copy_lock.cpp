// The data folder's lock for copies, and the removal of half-made ones.
#include "host/dos/dos_copy_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace qvd {

namespace fs = std::filesystem;

namespace {

void RemoveHalfMade(const fs::path& data_folder) {
  std::error_code ec;
  // Paths are gathered first, since deleting entries during the walk could disturb the iterator.
  std::vector<fs::path> half_made;
  for (fs::directory_iterator it(data_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (HalfMadeName(it->path().filename().string())) half_made.push_back(it->path());
  }
  for (const fs::path& path : half_made) fs::remove_all(path, ec);
}

}  // namespace

bool HalfMadeName(std::string_view name) {
  constexpr std::size_t Hash = 16, Suffix = 11;  // ".new-XXXXXX"
  // The shortest name let through has 28 characters: the suffix starts at 17 and the '-' before
  // the hash is at 0, so no index below underflows.
  if (name.size() < Hash + Suffix + 1) return false;
  const std::size_t suffix = name.size() - Suffix;
  if (name.substr(suffix, 5) != ".new-" || name[suffix - Hash - 1] != '-') return false;
  return name.substr(suffix - Hash, Hash).find_first_not_of("0123456789abcdef") ==
         std::string_view::npos;
}

CopyLock::CopyLock(const fs::path& data_folder) {
  fd_ = ::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // When another run holds the lock this fails at once and nothing is removed; the call after it
  // steps down to a shared lock, or waits for one.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) RemoveHalfMade(data_folder);
  ::flock(fd_, LOCK_SH);
}

CopyLock::~CopyLock() {
  // Closing the descriptor also releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qvd
