// A disk's folder as DOS lists it: the order of its entries, the columns of
// its rows, and a line that says what a file is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/disk/listed_disk.h"

namespace qvd {

// Folders first, then files, each in name order (case ignored).
void SortAsDos(std::vector<DiskEntry>& entries);

// A row of the list in DIR's columns: the name in 8 and its extension in 3,
// the size (or <DIR>) in 10, the date and the time. A name that is no 8.3
// name (a host folder's) shows whole in the first 12 columns, cut there.
constexpr std::size_t DirRowWidth = 40;
std::string DirRow(const DiskEntry& entry);

// What a file that is not text is, from its name, first bytes and size:
// "a DOS program", "a ZIP archive", ..., else "binary data".
std::string FileKindLine(std::string_view name, std::string_view head, uint64_t size);

}  // namespace qvd
