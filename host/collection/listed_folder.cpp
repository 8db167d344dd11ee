// Listing a folder disk's folders beneath its root.
#include "host/collection/listed_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/io_errors.h"
#include "host/disk/beneath.h"
#include "host/disk/descriptor.h"
#include "host/disk/dos_time.h"

namespace qvd {
namespace fs = std::filesystem;

namespace {

// An empty path and one made only of slashes both mean the root.
bool IsRoot(std::string_view dos_folder) {
  return dos_folder.find_first_not_of("\\/") == std::string_view::npos;
}

}  // namespace

// `files_` is built from the descriptor in `held_`, so `held_` must be declared before it in the
// class, and must stay open as long as that path is used.
ListedFolder::ListedFolder(HeldFolder held) : held_(std::move(held)), files_(FdPath(held_.fd())) {}

int ListedFolder::List(std::string_view dos_folder, std::vector<DiskEntry>& entries) {
  // Cleared first, so a failed listing leaves no entries of an earlier one.
  entries.clear();
  const fs::path& dir = files_.Dir();
  std::string relative;
  if (!IsRoot(dos_folder)) {
    fs::path found;
    if (DosResolve(dir, dos_folder, found) != IoOk) return DosPathNotFound;
    // The path found is made relative to the disk's folder because OpenBeneath starts from `root`;
    // for the root itself it stays empty.
    relative = found.lexically_relative(dir).string();
  }
  const int root = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return DosPathNotFound;
  const int list_fd = OpenBeneath(root, relative, O_RDONLY | O_DIRECTORY);
  DIR* listing = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (listing == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds, and closedir then closes it;
    // after a failure it still has to be closed here.
    if (list_fd >= 0) ::close(list_fd);
    ::close(root);
    return DosPathNotFound;
  }
  const std::string prefix = relative.empty() ? "" : relative + "/";
  while (const dirent* e = ::readdir(listing)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Through the link, but only while it stays beneath the disk's folder.
    const int fd = OpenBeneath(root, prefix + name, O_PATH);
    // A name that cannot be opened beneath the root is left out, and the listing goes on.
    if (fd < 0) continue;
    struct stat st {};
    // Type, size and time come from the descriptor just opened, so they all describe one file, the
    // link's target where the name is a link.
    const bool seen = ::fstat(fd, &st) == 0;
    ::close(fd);
    // FIFOs, sockets and devices are not listed; O_PATH found their type without opening them for
    // reading.
    if (!seen || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) continue;
    DiskEntry entry;
    entry.name = name;
    entry.folder = S_ISDIR(st.st_mode);
    entry.size = entry.folder ? 0 : static_cast<uint64_t>(st.st_size);
    entry.dos_time = DosTime(static_cast<int64_t>(st.st_mtime));
    entries.push_back(std::move(entry));
  }
  ::closedir(listing);
  ::close(root);
  return IoOk;
}

}  // namespace qvd
