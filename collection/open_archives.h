// The archives of a collection's folder whose disks are being checked, each
// opened once however many disks inside it are checked, and by however many
// workers at once: each reads it through a LockedDisk of its own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/collection/collection_item.h"
#include "host/disk/locked_disk.h"

namespace qvd {

class OpenArchives {
 public:
  // One archive, opened at its first ask.
  struct Archive {
    std::mutex opening;
    bool tried = false;
    HeldArchive held;  // its file, and its kind; the disk itself moved to `shared`
    std::shared_ptr<SharedDisk> shared;
  };

  // The archive `item` lies in (item.InArchive()), opened once: held by the
  // result and by any other asker; closed when no one holds it.
  std::shared_ptr<Archive> For(const CollectionItem& item,
                               const ArchiveModuleGetter& archive_module);

  // The disk `item` inside `archive`, read through a LockedDisk of its own.
  static PathClass Open(const CollectionItem& item, Archive& archive,
                        const ArchiveModuleGetter& archive_module);

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<Archive>> open_;  // by the host's file
};

}  // namespace qvd
