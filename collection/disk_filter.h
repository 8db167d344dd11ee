// Which disks the browser's type-to-find and its filter match: by their
// headings, their description and their place, case ignored.
#pragma once

#include <string>
#include <string_view>

#include "host/collection/collection_disk.h"

namespace qvd {

// The text with its ASCII letters in upper case.
std::string UpperText(std::string_view text);

// Type-to-find: heading 1, a line of the description or the place (as the
// page shows it) holds
// `upper_wanted` (in upper case).
bool FindMatches(const CollectionDisk& disk, std::string_view upper_wanted);

// The filter: each word of `words` (between spaces) is in the disk's
// headings, description or place. Every disk matches no words.
bool FilterMatches(const CollectionDisk& disk, std::string_view words);

}  // namespace qvd
