// A DISK as the user names it: a folder, an archive, a floppy image, or an image inside an archive.
#include "host/disk/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/archive_module_abi.h"
#include "host/disk/archive_module_client.h"
#include "host/disk/byte_source.h"
#include "host/disk/descriptor.h"
#include "host/disk/disk_promise.h"
#include "host/disk/dos_name.h"
#include "host/disk/fat_image.h"
#include "host/disk/folder_source.h"
#include "host/disk/kept_disk.h"
#include "host/disk/read_up_to.h"
#include "host/disk/rooted_disk.h"

namespace qvd {

namespace {

constexpr std::size_t ProbeBytes = 64 * 1024;
constexpr int MaxProbeDepth = 4;
constexpr uint64_t SmallestFloppy = 163840;
// The sizes of the floppies, in KiB: 5.25" and 3.5", DMF, 2.88M.
constexpr uint64_t FloppyKiB[] = {160, 180, 320, 360, 720, 1200, 1440, 1680, 1722, 2880};
// The files an archive's listing offers as images that are looked into. An
// archive with more of them gets a line that says so.
constexpr std::size_t MaxProbes = 64;

// The folder that is the disk's root: "" for the whole, or the only
// top-level folder when DISKID.QVD is there and not at the top, and nothing
// else at the top promises a disk (the archive is then a collection). False
// when neither holds DISKID.QVD.
bool FindRoot(ListedDisk& disk, std::string& root) {
  root.clear();
  if (HoldsDiskId(disk, "")) return true;
  std::vector<DiskEntry> top;
  if (disk.List("", top) != IoOk) return false;
  std::vector<std::string> folders;
  for (const DiskEntry& e : top) {
    if (e.folder) {
      folders.push_back(e.name);
    } else if (DiskLikeName(e.name)) {
      return false;
    }
  }
  if (folders.size() == 1 && HoldsDiskId(disk, folders[0])) {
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

// Whether a file's name says that it is a disk image.
bool ImageName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  static constexpr const char* Extensions[] = {"IMG", "IMA", "VFD", "DSK", "FLP"};
  return std::any_of(std::begin(Extensions), std::end(Extensions),
                     [&](const char* e) { return SameDosName(ext, e); });
}

// Whether a file's size is that of a floppy.
bool FloppySize(uint64_t size) {
  return std::any_of(std::begin(FloppyKiB), std::end(FloppyKiB),
                     [&](uint64_t k) { return size == k * 1024; });
}

// The files of an archive that may be floppy images by their names and
// sizes alone, nothing read: those named as images first, then those of a
// floppy's size, each in the listing's order.
void FindCandidates(ListedDisk& disk, const std::string& folder, int depth,
                    std::vector<DiskEntry>& named, std::vector<DiskEntry>& sized) {
  std::vector<DiskEntry> entries;
  if (disk.List(folder, entries) != IoOk) return;
  for (const DiskEntry& e : entries) {
    const std::string name = DosNameIn(folder, e.name);
    if (e.folder) {
      if (depth < MaxProbeDepth) FindCandidates(disk, name, depth + 1, named, sized);
    } else if (e.size >= SmallestFloppy && ImageName(e.name)) {
      named.push_back({name, false, e.size});
    } else if (FloppySize(e.size)) {
      sized.push_back({name, false, e.size});
    }
  }
}

// The files of an archive that are floppy images, by their first sectors:
// none, one, or the first two found (two: neither is the disk). False and a
// line when more files may be images than are looked into and fewer than
// two of those are.
bool FindImages(ListedDisk& disk, const std::string& path, std::vector<std::string>& images,
                std::string& error) {
  std::vector<DiskEntry> candidates, sized;
  FindCandidates(disk, "", 0, candidates, sized);
  candidates.insert(candidates.end(), sized.begin(), sized.end());
  for (std::size_t i = 0; i < candidates.size() && images.size() < 2; ++i) {
    if (i == MaxProbes) {
      error = path + ": " + std::to_string(candidates.size()) +
              " files inside may be disk images; only " + std::to_string(MaxProbes) +
              " are looked into";
      return false;
    }
    std::vector<uint8_t> head;
    const DiskEntry& file = candidates[i];
    if (ReadUpTo(disk, file.name, ProbeBytes, head) &&
        LooksLikeFatImage(head.data(), head.size(), file.size)) {
      images.push_back(file.name);
    }
  }
  return true;
}

// Whether an archive that is no disk holds disks (files whose names promise
// one, folders with DISKID.QVD) beside `image`, the one image found in it,
// when there is one.
bool HoldsOtherDisks(ListedDisk& archive, const std::string& image) {
  if (image.empty()) return CountDisks(archive, "", MaxPromiseDepth, 1) >= 1;
  // The image itself is counted when its name promises a disk.
  const int counted = DiskLikeName(image) ? 1 : 0;
  return CountDisks(archive, "", MaxPromiseDepth, 1 + counted) > counted;
}

void OpenArchive(std::unique_ptr<ByteSource> file, const std::string& path,
                 const ArchiveModuleGetter& archive_module, OpenedDisk& opened) {
  std::string& error = opened.error;
  std::string missing = "no archive module given";
  const QvdArchiveModule* module = archive_module ? archive_module(missing) : nullptr;
  if (module == nullptr) {
    error = path + ": the archive reader is missing (" + missing + ")";
    return;
  }
  const std::string name = FdPath(file->Descriptor());
  std::unique_ptr<ListedDisk> read = OpenModuleArchive(*module, name, error);
  if (!read) {
    const std::string_view not_damaged = QVD_ARCHIVE_NOT_DAMAGED;
    if (error == "not an archive") {
      error = path + ": neither a folder, an archive nor a disk image";
    } else if (error.starts_with(not_damaged)) {
      error = path + ": " + error.substr(not_damaged.size());
    } else {
      error = path + ": " + DamagedArchive(error);
    }
    return;
  }
  // The archive is read through the open file it was found in (by its name
  // in /proc/self/fd, so that the file is opened once and is the one looked
  // at): the file stays open as long as the archive.
  std::unique_ptr<ListedDisk> archive =
      std::make_unique<KeptDisk<ByteSource>>(std::move(file), std::move(read));
  std::string root;
  if (FindRoot(*archive, root)) {
    opened.kind = DiskKind::Archive;
    opened.disk =
        root.empty() ? std::move(archive) : std::make_unique<RootedDisk>(std::move(archive), root);
    return;
  }
  std::vector<DiskEntry> top;
  if (archive->List("", top) == IoOk && top.empty()) {
    error = path + ": an empty archive, not a disk";
    return;
  }
  std::vector<std::string> images;
  if (!FindImages(*archive, path, images, error)) return;
  if (images.size() != 1) {
    opened.kind = DiskKind::Archive;  // no DISKID.QVD: the program says so
    opened.holds_disks = images.size() == 2 || HoldsOtherDisks(*archive, "");
    opened.disk = std::move(archive);
    return;
  }
  if (HoldsOtherDisks(*archive, images[0])) {
    opened.kind = DiskKind::Archive;
    opened.holds_disks = true;
    opened.disk = std::move(archive);
    return;
  }
  std::vector<uint8_t> bytes;
  if (!ReadUpTo(*archive, images[0], MaxImageInArchive + 1, bytes)) {
    const std::string damage = archive->Damage();
    error = path + ": " +
            (damage.empty() ? "the image " + images[0] + " inside cannot be read"
                            : DamagedArchive(damage));
    return;
  }
  if (bytes.size() > MaxImageInArchive) {
    error = path + ": the image " + images[0] + " inside is larger than 2.88M";
    return;
  }
  std::unique_ptr<FatImage> image =
      FatImage::Load(std::make_unique<MemoryBytes>(std::move(bytes)), error);
  if (!image) {
    error = path + ": damaged disk image " + images[0] + " inside (" + error + ")";
    return;
  }
  opened.kind = DiskKind::ImageInArchive;
  opened.disk = Rooted(std::move(image));
}

// Opens the file (or finds the folder) at `path`, once: what is read is
// read through that one descriptor.
void OpenFileDisk(const std::string& path, const ArchiveModuleGetter& archive_module,
                  OpenedDisk& opened) {
  std::string& error = opened.error;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    opened.kind = DiskKind::Folder;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": neither a folder, an archive nor a disk image";
    return;
  }
  if (st.st_size == 0) {
    ::close(fd);
    error = path + ": an empty file, not a disk";
    return;
  }
  std::unique_ptr<ByteSource> bytes = FileBytesOf(fd, static_cast<uint64_t>(st.st_size));
  FatGeometry geometry;
  std::string why;
  if (ReadFatGeometry(*bytes, bytes->Size(), geometry, why)) {
    std::unique_ptr<FatImage> image = FatImage::Load(std::move(bytes), why);
    if (!image) {
      error = path + ": damaged disk image (" + why + ")";
      return;
    }
    opened.kind = DiskKind::Image;
    opened.disk = Rooted(std::move(image));
    return;
  }
  OpenArchive(std::move(bytes), path, archive_module, opened);
}

}  // namespace

std::string DamagedArchive(const std::string& why) { return "damaged archive (" + why + ")"; }

std::string ReadProblem(const DiskSource& disk, const std::string& name, int code) {
  const std::string damage = disk.Damage();
  if (!damage.empty()) return DamagedArchive(damage);
  return name + " cannot be read (error " + std::to_string(code) + ")";
}

OpenedDisk OpenDisk(const std::string& path, const ArchiveModuleGetter& archive_module) {
  OpenedDisk opened;
  OpenFileDisk(path, archive_module, opened);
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
  return std::make_unique<FolderSource>(FolderDiskRoot(path));
}

std::unique_ptr<DiskSource> TakeSource(OpenedDisk& opened) {
  if (opened.disk) return std::move(opened.disk);
  if (opened.kind == DiskKind::Folder) return std::make_unique<FolderSource>(opened.folder);
  return nullptr;
}

}  // namespace qvd
