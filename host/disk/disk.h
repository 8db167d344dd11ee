// A DISK as the user names it: a folder, an archive, a floppy image, or an image inside an archive.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/disk/archive_module_client.h"
#include "host/disk/listed_disk.h"

namespace qvd {

enum class DiskKind {
  None,            // not a disk: the error says why
  Folder,          // a folder: read by the folder source, not opened here
  Archive,         // an archive read in place
  Image,           // a FAT12 or FAT16 image
  ImageInArchive,  // the one floppy image inside an archive
};

// What is at a DISK path.
struct OpenedDisk {
  DiskKind kind = DiskKind::None;
  // The archive or image, read in place; null for a folder (the caller
  // reads the folder itself) and for no disk.
  std::unique_ptr<ListedDisk> disk;
  // A folder of the host: the disk's root in it, once found (FolderDiskRoot).
  std::filesystem::path folder;
  // For no disk: one line naming the file and what is wrong with it.
  std::string error;
  // An archive that is no one disk but holds disks: a collection.
  bool holds_disks = false;
};

// Opens the disk at `path`, deciding by its content which kind it is; an
// archive is listed through `archive_module`'s table. The disk's root is
// where DISKID.QVD lies: the root of the archive or image, else its only
// top-level folder.
OpenedDisk OpenDisk(const std::string& path, const ArchiveModuleGetter& archive_module);

// Opens a DISK argument as the DOS file calls read it: a folder through a
// FolderSource, anything else through OpenDisk. Null and one line naming the
// file and what is wrong when it is no disk; nothing is extracted or written.
std::unique_ptr<DiskSource> OpenDiskSource(const std::string& path,
                                           const ArchiveModuleGetter& archive_module,
                                           std::string& error, DiskKind* kind = nullptr);

// The source the DOS file calls read an opened disk from: the archive or
// image taken from `opened`, or its folder; null for no disk.
std::unique_ptr<DiskSource> TakeSource(OpenedDisk& opened);

// The reason given for an archive found damaged, in listing it or in
// reading a file of it (DiskSource::Damage): "damaged archive (README.TXT:
// CRC mismatch)".
std::string DamagedArchive(const std::string& why);

// Why the file `name` of `disk` cannot be read, a read of it having just
// failed with `code`: the archive's damage that read found, else "NAME
// cannot be read (error CODE)".
std::string ReadProblem(const DiskSource& disk, const std::string& name, int code);

// Images inside archives are read into memory: at most this many bytes (2.88M).
constexpr std::size_t MaxImageInArchive = 2949120;

}  // namespace qvd
