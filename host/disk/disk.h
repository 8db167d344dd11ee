// A DISK as the user names it: a folder, an archive, a floppy image, or an image inside an archive.
#pragma once

#include <memory>
#include <string>

#include "host/disk/listed_disk.h"

namespace qvd {

enum class DiskKind {
  None,            // not a disk: the error says why
  Folder,          // a folder: read by the folder source, not opened here
  Archive,         // an archive read in place
  Image,           // a FAT12 or FAT16 image
  ImageInArchive,  // the one floppy image inside an archive
};

// Opens the disk at `path`, deciding by its content which kind it is. The
// disk's root is where DISKID.QVD lies: the root of the archive or image,
// else its only top-level folder. For a folder it answers null with kind
// Folder and no error, and the caller reads the folder itself. Otherwise null
// and one line naming the file and what is wrong with it, or the source.
std::unique_ptr<ListedDisk> OpenDisk(const std::string& path, std::string& error,
                                     DiskKind* kind = nullptr);

// Images inside archives are read into memory: at most this many bytes (2.88M).
constexpr std::size_t MaxImageInArchive = 2949120;

}  // namespace qvd
