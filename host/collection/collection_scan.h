// Finding the disks of a collection: a folder tree, or an archive (an ISO, a
// ZIP) of disks. Disks are read in place; a disk inside an archive is held
// in memory while it is read, one at a time at each of the levels of
// archives (MaxArchiveLevels), so memory stays bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/collection/collection_disk.h"
#include "host/collection/disk_in_archive.h"
#include "host/collection/path_class.h"
#include "host/disk/archive_module_client.h"
#include "pc/disk_source.h"

namespace qvd {

struct ScanOptions {
  // The archive module's table, for archives.
  ArchiveModuleGetter archive_module;
  // An earlier index: a file whose size and time are unchanged is not read
  // again, its record is moved from there into the new index.
  CollectionIndex* earlier = nullptr;
  // Set from elsewhere to end the scan early (between files).
  const std::atomic<bool>* stop = nullptr;
  // The root, classified already (its archive opened): scanned as it is,
  // not opened again.
  PathClass* root = nullptr;
  // Called with each disk as it is found, in list order.
  std::function<void(const CollectionDisk&)> found;
};

// Scans the collection at `root` (a folder or an archive) into `index`.
// False and one line naming it when `root` itself cannot be read.
bool ScanCollection(const std::string& root, const ScanOptions& options, CollectionIndex& index,
                    std::string& error);

// The disks inside the collection at `root` (the root itself not counted),
// counted up to `enough` and for at most `budget`; nothing is kept.
struct DiskCount {
  std::size_t count = 0;
  bool whole = false;  // all were counted
};
DiskCount CountDisksInside(const std::string& root, const ArchiveModuleGetter& archive_module,
                           std::size_t enough, std::chrono::milliseconds budget);

// Whether the index holds a disk inside its collection: only then is it kept.
bool HoldsDisksInside(const CollectionIndex& index);

// The collection's name for its title: the path as given, or for one that
// ends in "." or ".." the name of the folder it is.
std::string CollectionTitle(const std::string& path);

// True when `path` is itself one disk.
bool IsOneDisk(const std::string& path, const ArchiveModuleGetter& archive_module);

}  // namespace qvd
