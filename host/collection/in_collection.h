// Opening again, beneath a collection's root, what its walk found there:
// each folder on the way beneath the one before it and never through a link,
// so that one swapped for a link since is refused.
#pragma once

#include <string>

#include "host/disk/held_folder.h"

namespace qvd {

// A path with its links resolved; empty when it cannot be.
std::string RealPath(const std::string& path);

// Whether the file open on `fd` lies beneath the folder `real` (a path with
// its links resolved).
bool LiesBeneath(const std::string& real, int fd);

// Opens the file `rel` ("/" between its parts) of the collection's folder
// `root` for reading; a link to a file only where the file lies inside the
// collection. -1 when it is no longer there so.
int OpenInCollection(const std::string& root, const std::string& rel);

// The folder `rel` of the collection's folder `root` (empty: the root, as
// the user named it), held. Not open, with errno's value in `error`, when it
// is no longer there so (ELOOP or ENOTDIR for a link on the way).
HeldFolder OpenFolderInCollection(const std::string& root, const std::string& rel, int& error);

}  // namespace qvd
