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
#include "host/disk/listed_disk.h"

namespace qvd {

// Folders below a collection's root, or an archive's, that are looked into.
constexpr int MaxCollectionDepth = 8;

// A disk inside an archive is read into memory: at most this many bytes.
constexpr std::size_t MaxDiskInArchive = 16u << 20;

// OpenDisk's reason for a file that is no disk at all.
constexpr std::string_view NotADisk = "neither a folder, an archive nor a disk image";

// Names that promise a disk (.ZIP, .IMG, .ISO and the like): a file by such
// a name that is none is listed with the reason; any other is passed over.
bool DiskLikeName(std::string_view name);

// The reason in OpenDisk's line, without the path it names.
std::string WithoutPath(const std::string& error, const std::string& path);

// Opens the file `name` (of `size` bytes) of an archive as a disk; null and
// a short reason, which is empty when the file is no disk at all.
std::unique_ptr<ListedDisk> OpenEntryDisk(ListedDisk& archive, const std::string& name,
                                          uint64_t size, const ArchiveModuleGetter& module,
                                          std::string& reason, DiskKind& kind);

// The size an archive states for one of its files; 0 when it has none such.
uint64_t EntrySize(ListedDisk& archive, const std::string& name);

// The archive at `path` as a whole when it holds more than one disk: an
// archive that OpenDisk opens as the one floppy image in it but that holds
// other disks too is an archive of disks. Null otherwise.
std::unique_ptr<ListedDisk> ArchiveOfDisks(const std::string& path,
                                           const ArchiveModuleGetter& getter);

}  // namespace qvd
