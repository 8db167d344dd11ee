// Archives of a collection opened once for the disks inside them.
#include "collection/open_archives.h"

#include <utility>

namespace qvd {

std::shared_ptr<OpenArchives::Archive> OpenArchives::For(
    const CollectionItem& item, const ArchiveModuleGetter& archive_module) {
  std::shared_ptr<Archive> archive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::weak_ptr<Archive>& slot = open_[item.HostFile()];
    archive = slot.lock();
    if (!archive) {
      archive = std::make_shared<Archive>();
      slot = archive;
    }
  }
  // Opened outside the list's lock: an archive that takes long to open
  // holds back only the workers that need it.
  std::lock_guard<std::mutex> opening(archive->opening);
  if (!archive->tried) {
    archive->tried = true;
    archive->held = item.OpenArchive(archive_module);
    if (archive->held.archive.disk) {
      archive->shared = std::make_shared<SharedDisk>(std::move(archive->held.archive.disk));
    }
  }
  return archive;
}

PathClass OpenArchives::Open(const CollectionItem& item, Archive& archive,
                             const ArchiveModuleGetter& archive_module) {
  if (!archive.shared) {
    PathClass neither;
    neither.error = archive.held.error;
    return neither;
  }
  const OpenedDisk& opened = archive.held.archive;
  return item.OpenThrough(std::make_unique<LockedDisk>(archive.shared), opened.kind,
                          opened.holds_disks, archive_module);
}

}  // namespace qvd
