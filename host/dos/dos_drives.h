// The drives a disk's program runs on in DOSBox, kept per disk: drive A: a
// copy of the disk (its files, or a floppy image), drive C: a folder beside it.
// The disk itself is only read.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/disk/disk.h"
#include "host/disk/held_folder.h"
#include "host/dos/dos_config.h"

namespace qvd {

// The disk a kept copy is made of.
struct DosDisk {
  std::string path;                  // the DISK as named
  DiskKind kind = DiskKind::Folder;  // Folder, Archive, Image or ImageInArchive
  ListedDisk* listed = nullptr;      // the archive or image as opened; null for a folder
  // A folder held already (a collection's, walked to beneath its root):
  // copied through it, not opened again at `path`.
  const HeldFolder* folder = nullptr;
  // Where an Image is read from when not at `path`: the name of a
  // descriptor held (a collection's image, opened beneath its root).
  std::string image;
};

// One disk's kept drives, in its folder under the data folder.
struct KeptDrives {
  std::filesystem::path folder;  // the disk's folder, named by DiskKey
  DriveAKind kind = DriveAKind::Folder;
  std::filesystem::path drive_a;  // folder/A, or the image folder/A.IMG
  std::filesystem::path drive_c;  // folder/C
  std::filesystem::path config;   // folder/dosbox.conf
  std::filesystem::path log;      // folder/dosbox.log: what DOSBox writes to its output
  // Lines for the user about the copy: files of the disk left out of drive
  // A: (unreadable, or named beyond what a folder here takes), what a
  // refresh took from the disk, a kept copy moved aside.
  std::vector<std::string> said;
};

// What a copy may hold at most: more is refused, not copied.
constexpr std::uintmax_t MaxCopyBytes = 768ull << 20;
constexpr std::size_t MaxCopyEntries = 65536;
constexpr int MaxCopyDepth = 32;

// The image sizes DOSBox mounts as a floppy (160K to 2.88M); an image of
// another size is copied file by file into a folder.
bool FloppySize(std::uintmax_t bytes);

// Finds the disk's kept drives under `data_folder`, making them when they are
// not there yet, and refreshing them from the disk when they are (see
// PlaceFreshCopy): drive A: is a copy of the disk's files as the menu reads them
// (links only when they lead to a file inside a folder disk; folders, archives
// and images not mountable as a floppy), or a copy of a floppy image whose
// root holds DISKID.QVD; drive C: an empty folder. The copy is made aside
// (NAME-HASH.new-XXXXXX) and moved into place whole, so that a second run
// finds either all of it or none; copies left half-made by a run that was
// killed are removed first, when no other run is copying. `stopped` is
// asked all along the copy: true stops it at once, nothing of it left.
// False, and one line in `error`, when it cannot be made.
bool PrepareKeptDrives(const DosDisk& disk, const std::filesystem::path& data_folder,
                       KeptDrives& drives, std::string& error,
                       const std::function<bool()>& stopped = {});

}  // namespace qvd
