// A DISK as the user names it: a folder, an archive, a floppy image, or an image inside an archive.
#include "host/disk/disk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/archive_module_client.h"
#include "host/disk/byte_source.h"
#include "host/disk/dos_name.h"
#include "host/disk/fat_image.h"
#include "host/disk/folder_source.h"
#include "host/disk/rooted_disk.h"

namespace qvd {

namespace {

constexpr std::size_t ProbeBytes = 64 * 1024;
constexpr std::size_t MaxProbes = 32;
constexpr int MaxProbeDepth = 4;
constexpr uint64_t SmallestFloppy = 163840;

bool HasDiskId(ListedDisk& disk, const std::string& folder) {
  std::vector<DiskEntry> entries;
  if (disk.List(folder, entries) != IoOk) return false;
  return std::any_of(entries.begin(), entries.end(), [](const DiskEntry& e) {
    return !e.folder && SameDosName(e.name, "DISKID.QVD");
  });
}

// The folder that is the disk's root: "" for the whole, or the only
// top-level folder when DISKID.QVD is there and not at the top. False when
// neither holds DISKID.QVD.
bool FindRoot(ListedDisk& disk, std::string& root) {
  root.clear();
  if (HasDiskId(disk, "")) return true;
  std::vector<DiskEntry> top;
  if (disk.List("", top) != IoOk) return false;
  std::vector<std::string> folders;
  for (const DiskEntry& e : top) {
    if (e.folder) folders.push_back(e.name);
  }
  if (folders.size() == 1 && HasDiskId(disk, folders[0])) {
    root = folders[0];
    return true;
  }
  return false;
}

std::unique_ptr<ListedDisk> Rooted(std::unique_ptr<ListedDisk> disk) {
  std::string root;
  FindRoot(*disk, root);
  if (root.empty()) return disk;
  return std::make_unique<RootedDisk>(std::move(disk), root);
}

// Reads up to `limit` bytes of a file of the disk; false on a read error.
bool ReadUpTo(ListedDisk& disk, const std::string& name, std::size_t limit,
              std::vector<uint8_t>& bytes) {
  bytes.clear();
  int handle = 0;
  if (disk.Open(name, handle) != IoOk) return false;
  bool ok = true;
  std::vector<uint8_t> block(ProbeBytes);
  while (bytes.size() < limit) {
    std::size_t got = 0;
    const std::size_t want = std::min(block.size(), limit - bytes.size());
    if (disk.Read(handle, block.data(), want, got) != IoOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  }
  disk.Close(handle);
  return ok;
}

// The files of an archive that look like floppy images, by their first bytes.
void FindImages(ListedDisk& disk, const std::string& folder, int depth, std::size_t& probes,
                std::vector<std::string>& images) {
  std::vector<DiskEntry> entries;
  if (disk.List(folder, entries) != IoOk) return;
  for (const DiskEntry& e : entries) {
    const std::string name = DosNameIn(folder, e.name);
    if (e.folder) {
      if (depth < MaxProbeDepth) FindImages(disk, name, depth + 1, probes, images);
      continue;
    }
    if (e.size < SmallestFloppy || probes >= MaxProbes) continue;
    ++probes;
    std::vector<uint8_t> head;
    if (ReadUpTo(disk, name, ProbeBytes, head) && LooksLikeFatImage(head.data(), head.size(), e.size)) {
      images.push_back(name);
    }
  }
}

std::unique_ptr<ListedDisk> OpenArchive(const std::string& path,
                                        const ArchiveModuleGetter& archive_module,
                                        std::string& error, DiskKind& kind) {
  std::string missing = "no archive module given";
  const QvdArchiveModule* module = archive_module ? archive_module(missing) : nullptr;
  if (module == nullptr) {
    error = path + ": the archive reader is missing (" + missing + ")";
    return nullptr;
  }
  std::unique_ptr<ListedDisk> archive = OpenModuleArchive(*module, path, error);
  if (!archive) {
    error = error == "not an archive" ? path + ": neither a folder, an archive nor a disk image"
                                      : path + ": damaged archive (" + error + ")";
    return nullptr;
  }
  std::string root;
  if (FindRoot(*archive, root)) {
    kind = DiskKind::Archive;
    if (root.empty()) return archive;
    return std::make_unique<RootedDisk>(std::move(archive), root);
  }
  std::vector<std::string> images;
  std::size_t probes = 0;
  FindImages(*archive, "", 0, probes, images);
  if (images.size() != 1) {
    kind = DiskKind::Archive;  // no DISKID.QVD: the program says so
    return archive;
  }
  std::vector<uint8_t> bytes;
  if (!ReadUpTo(*archive, images[0], MaxImageInArchive + 1, bytes)) {
    error = path + ": the image " + images[0] + " inside cannot be read";
    return nullptr;
  }
  if (bytes.size() > MaxImageInArchive) {
    error = path + ": the image " + images[0] + " inside is larger than 2.88M";
    return nullptr;
  }
  std::unique_ptr<FatImage> image =
      FatImage::Load(std::make_unique<MemoryBytes>(std::move(bytes)), error);
  if (!image) {
    error = path + ": damaged disk image " + images[0] + " inside (" + error + ")";
    return nullptr;
  }
  kind = DiskKind::ImageInArchive;
  return Rooted(std::move(image));
}

std::unique_ptr<ListedDisk> OpenFileDisk(const std::string& path,
                                         const ArchiveModuleGetter& archive_module,
                                         std::string& error, DiskKind& kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    kind = DiskKind::Folder;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": neither a folder, an archive nor a disk image";
    return nullptr;
  }
  std::unique_ptr<ByteSource> bytes = OpenFileBytes(path);
  if (!bytes) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  FatGeometry geometry;
  std::string why;
  if (ReadFatGeometry(*bytes, bytes->Size(), geometry, why)) {
    std::unique_ptr<FatImage> image = FatImage::Load(std::move(bytes), why);
    if (!image) {
      error = path + ": damaged disk image (" + why + ")";
      return nullptr;
    }
    kind = DiskKind::Image;
    return Rooted(std::move(image));
  }
  return OpenArchive(path, archive_module, error, kind);
}

}  // namespace

OpenedDisk OpenDisk(const std::string& path, const ArchiveModuleGetter& archive_module) {
  OpenedDisk opened;
  opened.disk = OpenFileDisk(path, archive_module, opened.error, opened.kind);
  if (!opened.disk && opened.kind != DiskKind::Folder) opened.kind = DiskKind::None;
  return opened;
}

std::unique_ptr<DiskSource> OpenDiskSource(const std::string& path,
                                           const ArchiveModuleGetter& archive_module,
                                           std::string& error, DiskKind* kind_out) {
  DiskKind unused = DiskKind::None;
  DiskKind& kind = kind_out != nullptr ? *kind_out : unused;
  OpenedDisk opened = OpenDisk(path, archive_module);
  kind = opened.kind;
  error = std::move(opened.error);
  if (kind != DiskKind::Folder) return std::move(opened.disk);
  // A folder that cannot be listed (no search or read permission) is no disk.
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    error = path + ": " + std::strerror(errno);
    kind = DiskKind::None;
    return nullptr;
  }
  ::closedir(folder);
  return std::make_unique<FolderSource>(path);
}

}  // namespace qvd
