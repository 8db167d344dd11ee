// qvdmenu --list: one line, or one JSON object, for each disk of a collection.
#pragma once

#include <cstdio>
#include <string>

#include "host/collection/collection_disk.h"
#include "host/disk/archive_module_client.h"

namespace qvd {

// A disk of the collection at `root` as a line of tab-separated columns: its
// address (DiskAddress, which qvdmenu takes back as DISK), its kind, and the
// six DISKID.QVD fields, or "error: " and why it cannot be read. Texts of
// the disk (code page 437) come out as UTF-8 glyphs, so no tab or line end
// of theirs splits the line.
std::string ListLine(const std::string& root, const CollectionDisk& disk);
// The same as one JSON object: path (the address), place (the DOS path in
// the collection), kind, heading1, heading2, heading3, readme, start,
// manual; or path, place, kind, error.
std::string ListJson(const std::string& root, const CollectionDisk& disk);

// Lists the disks of the collection at `path` on `out` as they are found.
// Returns 0, or 66 (with a line on `err`) when no disk could be read.
int RunList(const std::string& path, bool json, const ArchiveModuleGetter& archive_module,
            std::FILE* out, std::FILE* err);

}  // namespace qvd
