// The index of a collection kept between runs, in the user's cache folder
// ($XDG_CACHE_HOME/qvdmenu/, else ~/.cache/qvdmenu/), one file for each
// collection named by a hash of its full path. It is only an aid: a file
// that is missing, damaged or of another collection is not used, and one
// that cannot be written is not kept.
#pragma once

#include <string>

#include "host/collection/collection_disk.h"

namespace qvd {

// The cache file for the collection at `path`; empty when there is no cache folder.
std::string CollectionIndexFile(const std::string& path);

bool LoadCollectionIndex(const std::string& path, CollectionIndex& index);
void SaveCollectionIndex(const std::string& path, const CollectionIndex& index);

}  // namespace qvd
