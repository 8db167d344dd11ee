// What promises a disk: a name (.ZIP, .IMG, .ISO and the like), the first
// bytes of an archive or a floppy image, a folder that holds DISKID.QVD. A
// collection lists what promises a disk and passes over everything else; a
// disk's top holds nothing else that does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/disk/listed_disk.h"

namespace qvd {

// How many first bytes LooksLikeDisk wants: an ISO's mark lies at 32769.
constexpr std::size_t PromiseHeadBytes = 64 * 1024;

// How many folders down an archive is looked into for the disks it holds.
constexpr int MaxPromiseDepth = 8;

// Names that promise a disk: a file by such a name that is none is listed
// with the reason; any other is passed over.
bool DiskLikeName(std::string_view name);

// The first bytes of the archive formats the archive reader takes, or of a
// FAT image of `size` bytes.
bool LooksLikeDisk(const uint8_t* head, std::size_t count, uint64_t size);

// Whether `folder` of `disk` holds DISKID.QVD.
bool HoldsDiskId(ListedDisk& disk, std::string_view folder);

// The disks an archive holds below `folder`, counted up to `enough`: files
// whose names promise a disk, and folders that hold DISKID.QVD (not looked
// into further), to `max_depth` folders down.
int CountDisks(ListedDisk& archive, std::string_view folder, int max_depth, int enough);

}  // namespace qvd
