// The index of a collection kept between runs, in the user's cache folder
// ($XDG_CACHE_HOME/qvdmenu/, else ~/.cache/qvdmenu/), one file for each
// collection named by a hash of its full path. It is only an aid: a file
// that is missing, cut, damaged or of another collection is not used at all,
// and one that cannot be written is not kept. The cache folder is the
// user's own: one that belongs to another user, or that others may write
// to, is not used.
#pragma once

#include <string>

#include "host/collection/collection_disk.h"

namespace qvd {

// The cache file for the collection at `path`; empty when there is no cache folder.
std::string CollectionIndexFile(const std::string& path);

// The kept index of the collection at `path`, whole, or false and `index`
// empty. When the cache folder is refused, `refusal` (if given) gets one line
// saying why.
bool LoadCollectionIndex(const std::string& path, CollectionIndex& index,
                         std::string* refusal = nullptr);
void SaveCollectionIndex(const std::string& path, const CollectionIndex& index);

}  // namespace qvd
