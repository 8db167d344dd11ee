// Classifying a path once: a folder or file of the host, or the address of a
// disk inside archives of the host.
#include "host/collection/path_class.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/io_errors.h"
#include "host/collection/disk_in_archive.h"
#include "host/disk/disk_promise.h"
#include "host/disk/dos_name.h"
#include "host/disk/folder_source.h"
#include "host/disk/rooted_disk.h"

namespace qvd {

namespace {

bool FolderHoldsDiskId(const std::filesystem::path& folder) {
  FolderSource source(folder);
  int handle = 0;
  if (source.Open("DISKID.QVD", handle) != IoOk) return false;
  source.Close(handle);
  return true;
}

PathClass Neither(std::string error) {
  PathClass c;
  c.error = std::move(error);
  return c;
}

PathClass ClassifyHost(const std::string& path, const ArchiveModuleGetter& archive_module) {
  PathClass c;
  c.disk = OpenDisk(path, archive_module);
  OpenedDisk& disk = c.disk;
  switch (disk.kind) {
    case DiskKind::None: return Neither(std::move(disk.error));
    case DiskKind::Folder: {
      // A folder that cannot be listed (no search or read permission) is no disk.
      DIR* folder = ::opendir(path.c_str());
      if (folder == nullptr) return Neither(path + ": " + std::strerror(errno));
      ::closedir(folder);
      disk.folder = FolderDiskRoot(path);
      c.kind = FolderHoldsDiskId(disk.folder) ? PathKind::Disk : PathKind::Collection;
      return c;
    }
    default:
      c.kind = disk.holds_disks ? PathKind::Collection : PathKind::Disk;
      c.levels = 1;
      return c;
  }
}

std::vector<std::string> AddressParts(const std::string& address) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= address.size()) {
    const std::size_t slash = std::min(address.find('/', at), address.size());
    if (slash > at) parts.push_back(address.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// The file of the host an address starts with: its longest start that is a
// regular file, the parts after it in `rest`. Empty when there is none.
std::string HostFileOf(const std::string& address, std::vector<std::string>& rest) {
  const std::vector<std::string> parts = AddressParts(address);
  std::string host = address.starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    host += (host.empty() || host == "/" ? "" : "/") + parts[i];
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode)) {
      rest.assign(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end());
      return host;
    }
    if (!S_ISDIR(st.st_mode)) return "";
  }
  return "";
}

// An entry of a folder of a disk, found by its DOS name.
bool FindEntry(ListedDisk& disk, const std::string& folder, const std::string& name,
               DiskEntry& found) {
  std::vector<DiskEntry> entries;
  if (disk.List(folder, entries) != IoOk) return false;
  for (DiskEntry& e : entries) {
    if (SameDosName(e.name, name)) {
      found = std::move(e);
      return true;
    }
  }
  return false;
}

// Follows the parts of an address inside the archive `host` (a file of the
// host): folders by name, and each file named as a disk opened in turn, no
// deeper than MaxArchiveLevels archives.
PathClass FollowInside(const std::string& address, OpenedDisk outer,
                       const std::vector<std::string>& rest,
                       const ArchiveModuleGetter& archive_module) {
  std::unique_ptr<ListedDisk> at = std::move(outer.disk);
  DiskKind kind = outer.kind;
  bool holds_disks = outer.holds_disks;
  std::string folder;
  int levels = 1;
  for (const std::string& part : rest) {
    if (part == "." || part == "..") {
      return Neither(address + ": " + part + " leads nowhere inside an archive");
    }
    DiskEntry entry;
    if (!FindEntry(*at, folder, part, entry)) {
      return Neither(address + ": " + part + " is not inside");
    }
    const std::string inner = folder.empty() ? entry.name : folder + "\\" + entry.name;
    if (entry.folder) {
      folder = inner;
      continue;
    }
    if (levels == MaxArchiveLevels) return Neither(address + ": " + std::string(TooDeep));
    std::string reason;
    std::unique_ptr<ListedDisk> next =
        OpenEntryDisk(*at, inner, entry.size, archive_module, reason, kind, &holds_disks);
    if (!next) return Neither(address + ": " + (reason.empty() ? part + " is no disk" : reason));
    at = std::move(next);
    folder.clear();
    ++levels;
  }
  PathClass c;
  c.disk.kind = kind;
  if (!folder.empty()) {
    // A folder disk inside the archive, listed as the scan lists it.
    c.disk.kind = DiskKind::Folder;
    holds_disks = !HoldsDiskId(*at, folder);
    at = std::make_unique<RootedDisk>(std::move(at), folder);
  }
  c.kind = holds_disks ? PathKind::Collection : PathKind::Disk;
  c.levels = levels;
  c.disk.holds_disks = holds_disks;
  c.disk.disk = std::move(at);
  return c;
}

PathClass ClassifyInside(const std::string& address, const std::string& host,
                         const std::vector<std::string>& rest,
                         const ArchiveModuleGetter& archive_module) {
  OpenedDisk outer = OpenDisk(host, archive_module);
  if (!outer.disk) {
    if (outer.kind == DiskKind::None) return Neither(std::move(outer.error));
    return Neither(address + ": " + host + " is no archive");
  }
  return FollowInside(address, std::move(outer), rest, archive_module);
}

}  // namespace

PathClass ClassifyInsideOpened(const std::string& address, OpenedDisk archive,
                               const std::string& inside,
                               const ArchiveModuleGetter& archive_module) {
  if (!archive.disk) return Neither(address + ": no archive");
  return FollowInside(address, std::move(archive), AddressParts(inside), archive_module);
}

PathClass ClassifyPath(const std::string& path, const ArchiveModuleGetter& archive_module) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOTDIR || errno == ENOENT)) {
    const int missing = errno;
    std::vector<std::string> rest;
    const std::string host = HostFileOf(path, rest);
    if (!host.empty() && !rest.empty()) return ClassifyInside(path, host, rest, archive_module);
    errno = missing;
  }
  return ClassifyHost(path, archive_module);
}

bool LacksDiskId(PathClass& c) {
  if (c.kind != PathKind::Disk || !c.disk.disk) return false;
  int handle = 0;
  if (c.disk.disk->Open("DISKID.QVD", handle) != IoOk) return true;
  c.disk.disk->Close(handle);
  return false;
}

}  // namespace qvd
