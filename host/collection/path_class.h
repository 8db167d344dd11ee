// What a path the user names is: one disk, a collection of disks, or
// neither. Decided once, before the terminal is taken, by every way in (the
// menu, the browser, --list, --check, --dos), so that they all agree.
#pragma once

#include <string>

#include "host/disk/archive_module_client.h"
#include "host/disk/disk.h"

namespace qvd {

enum class PathKind {
  // No disk and no collection: the error says why.
  Neither,
  // One disk: DISKID.QVD at its root, or in its only top-level folder when
  // nothing else at its top promises a disk. Also an archive or image that
  // holds no disks and has no DISKID.QVD: its menu says that it is missing.
  Disk,
  // A disk without DISKID.QVD, known by the other files at its top that
  // describe it. Nothing answers this yet: such a path is a collection (a
  // folder) or a disk whose DISKID.QVD is missing (a file).
  DescribedDisk,
  // A folder, or an archive that holds disks without being one: the scan
  // finds its disks.
  Collection,
};

struct PathClass {
  PathKind kind = PathKind::Neither;
  // For a disk: the disk, opened (a folder disk inside an archive has the
  // kind Folder and its disk set). For an archive that is a collection:
  // the archive, opened, which the scan reads.
  OpenedDisk disk;
  // The archives opened on the way to it, the host's file the first: 1 for
  // a file of the host, 0 for a folder.
  int levels = 0;
  // For neither: one line naming the path and what is wrong with it.
  std::string error;
};

// Classifies `path`: a folder, an archive or image of the host, or the
// address of a disk inside archives of the host ("SETS.ZIP/PACK1.ZIP/GAME.ZIP",
// parts joined by "/", which no ".." or link inside the archives leaves).
PathClass ClassifyPath(const std::string& path, const ArchiveModuleGetter& archive_module);

// Classifies the address `address` of a disk inside `archive`, opened
// already (an archive of the host, or a disk that reads like one): `inside`
// is the address's part within it ("GAMES/ASTEROID.ZIP"), followed as
// ClassifyPath follows it.
PathClass ClassifyInsideOpened(const std::string& address, OpenedDisk archive,
                               const std::string& inside,
                               const ArchiveModuleGetter& archive_module);

// Whether a path found to be one disk lacks DISKID.QVD (an archive or image
// without one, which may be a described disk); a folder disk never does.
bool LacksDiskId(PathClass& c);

}  // namespace qvd
