// Disks inside an archive of disks (an ISO, a ZIP of ZIPs and images): each
// read into anonymous memory (a memfd, named through /proc/self/fd) so that
// OpenDisk opens it as it opens any file, one at a time, at most
// MaxDiskInArchive bytes; nothing is extracted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/disk/archive_module_client.h"
#include "host/disk/disk.h"
#include "host/disk/disk_promise.h"
#include "host/disk/listed_disk.h"

namespace qvd {

// Folders below a collection's root, or an archive's, that are looked into.
constexpr int MaxCollectionDepth = 8;

// A disk inside an archive is read into memory: at most this many bytes.
constexpr std::size_t MaxDiskInArchive = 16u << 20;

// Archives inside archives are looked into to this many levels, the host's
// file the first (an ISO holding a ZIP of ZIP disks): at most two entries
// are held in memory at once, MaxDiskInArchive each.
constexpr int MaxArchiveLevels = 3;
constexpr std::string_view TooDeep = "archives nested deeper than three levels are not looked into";

// OpenDisk's reason for a file that is no disk at all.
constexpr std::string_view NotADisk = "neither a folder, an archive nor a disk image";

// The reason in OpenDisk's line, without the path it names.
std::string WithoutPath(const std::string& error, const std::string& path);

// Opens the file `name` (of `size` bytes) of an archive as a disk; null and
// a short reason, which is empty when the file is no disk at all. With
// `holds_disks`, whether it is an archive that holds disks without being one.
std::unique_ptr<ListedDisk> OpenEntryDisk(ListedDisk& archive, const std::string& name,
                                          uint64_t size, const ArchiveModuleGetter& module,
                                          std::string& reason, DiskKind& kind,
                                          bool* holds_disks = nullptr);

// The size an archive states for one of its files; 0 when it has none such.
uint64_t EntrySize(ListedDisk& archive, const std::string& name);

}  // namespace qvd
