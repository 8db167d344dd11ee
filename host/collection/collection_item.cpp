// A disk of a collection opening itself, as the walk found it.
#include "host/collection/collection_item.h"

#include <algorithm>
#include <cstring>

#include "host/collection/disk_in_archive.h"
#include "host/collection/in_collection.h"
#include "host/collection/listed_folder.h"
#include "host/disk/descriptor.h"
#include "host/disk/disk_promise.h"

namespace qvd {

namespace {

// Turns a DOS path into the form an address uses: "GAMES\ROCKS" becomes "GAMES/ROCKS". It works on
// its own copy, so the caller's text keeps its backslashes.
std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

// Moves the opened disk out of `found`, so `found` cannot be read through afterwards. On failure
// the kind stays None and `error` is set.
CopiedDisk CopyOf(const std::string& name, PathClass& found) {
  CopiedDisk copy;
  copy.name = name;
  OpenedDisk& opened = found.disk;
  // A folder of the host comes without an opened disk, so a null disk means failure only for the
  // other kinds.
  if (found.kind == PathKind::Neither || (!opened.disk && opened.kind != DiskKind::Folder)) {
    copy.error = found.kind == PathKind::Neither ? found.error : name + ": no longer a disk";
    return copy;
  }
  copy.kind = opened.kind;
  // Moved before the next test, which tells a folder inside an archive from one of the host by
  // whether a disk came with it.
  copy.disk = std::move(opened.disk);
  // A disk inside an archive is copied file by file from there.
  if (found.levels > 1 || (copy.kind == DiskKind::Folder && copy.disk)) {
    copy.kind = copy.kind == DiskKind::Image ? DiskKind::ImageInArchive : DiskKind::Archive;
  }
  return copy;
}

// Root "SHELF", file "CD.ZIP" and inner "GAMES\ROCKS" give "SHELF/CD.ZIP/GAMES/ROCKS". Empty parts
// add nothing, so the collection itself has its root as address.
std::string DiskAddress(const std::string& root, const CollectionDisk& disk) {
  std::string address = root;
  auto add = [&address](std::string_view part) {
    if (part.empty()) return;
    if (!address.empty() && address.back() != '/') address += '/';
    address += WithSlashes(std::string(part));
  };
  add(disk.file());
  add(disk.inner());
  return address;
}

// Splits only at "/", which parts one archive's entry from the next; backslashes stay inside an
// entry. "PACK1.ZIP/GAME2.ZIP" gives two entries, "GAMES\ROCKS" one.
std::vector<std::string> CollectionItem::Entries() const {
  std::vector<std::string> entries;
  const std::string_view inner = disk_.inner();
  for (std::size_t at = 0; at < inner.size();) {
    // The minimum turns "not found" into the text's end, so the last entry is taken whole and `at`
    // then lies past the end, which stops the loop.
    const std::size_t slash = std::min(inner.find('/', at), inner.size());
    entries.emplace_back(inner.substr(at, slash - at));
    at = slash + 1;
  }
  return entries;
}

std::string CollectionItem::HostFile() const {
  return disk_.file().empty() ? root_ : root_ + "/" + std::string(disk_.file());
}

// The inner path keeps its backslashes here, so this name can differ from Address:
// "SHELF/CD.ZIP/GAMES\ROCKS".
std::string CollectionItem::KeptName() const {
  return disk_.inner().empty() ? HostFile() : HostFile() + "/" + std::string(disk_.inner());
}

OpenedItem CollectionItem::Open(const ArchiveModuleGetter& archive_module) const {
  const std::string address = Address();
  OpenedItem opened;
  opened.at = address;
  // The collection itself, as the user named it.
  if (disk_.file().empty()) {
    // Nothing is held in this case: `file` and `folder` stay empty and the disk is read by its
    // address.
    opened.found = ClassifyPath(address, archive_module);
    return opened;
  }
  // A file or folder of the collection's folder, opened as the walk opened
  // it, then read through that descriptor, the entries inside a file
  // followed from there.
  int why = 0;
  const std::string file(disk_.file());
  if (HostFolder()) {
    opened.folder = OpenFolderInCollection(root_, file, why);
    if (!opened.folder.Open()) {
      opened.found.error = address + ": " + std::strerror(why);
      return opened;
    }
    // From here on the disk is read by its descriptor's name, so swapping the folder's name for
    // another does not change what is read.
    opened.at = FdPath(opened.folder.fd());
  } else {
    opened.file = std::make_unique<Fd>(OpenInCollection(root_, file));
    if (opened.file->get() < 0) {
      opened.found.error = address + ": no longer a file of the collection";
      return opened;
    }
    opened.at = FdPath(opened.file->get());
    // A folder inside an archive comes this way too: its host file is opened, and the entries are
    // added to the descriptor's path.
    for (const std::string& entry : Entries()) opened.at += "/" + WithSlashes(entry);
  }
  opened.found = ClassifyPath(opened.at, archive_module);
  std::string& error = opened.found.error;
  // The descriptor's path would tell the user nothing, so the address takes its place at the front
  // of the message and the rest is kept.
  if (error.starts_with(opened.at)) error = address + error.substr(opened.at.size());
  return opened;
}

// Opens the host file alone and ignores `inner`, so one opening can serve several disks of the
// same archive. Meant for a disk that is InArchive.
HeldArchive CollectionItem::OpenArchive(const ArchiveModuleGetter& archive_module) const {
  HeldArchive held;
  held.file = std::make_unique<Fd>(OpenInCollection(root_, std::string(disk_.file())));
  if (held.file->get() < 0) {
    held.error = Address() + ": no longer a file of the collection";
    return held;
  }
  // The archive is opened by the descriptor's name, so `file` is kept beside it in the result.
  held.archive = OpenDisk(FdPath(held.file->get()), archive_module);
  if (!held.archive.disk) held.error = Address() + ": no longer an archive";
  return held;
}

PathClass CollectionItem::OpenThrough(std::unique_ptr<ListedDisk> archive, DiskKind kind,
                                      bool holds_disks,
                                      const ArchiveModuleGetter& archive_module) const {
  OpenedDisk outer;
  outer.kind = kind;
  outer.holds_disks = holds_disks;
  outer.disk = std::move(archive);
  return ClassifyInsideOpened(Address(), std::move(outer), WithSlashes(std::string(disk_.inner())),
                              archive_module);
}

std::string CollectionItem::Unopened(const PathClass& found) const {
  // Only Neither brings a message of its own, shortened here by the address; with another kind,
  // something was found but not the disk wanted.
  return found.kind == PathKind::Neither ? WithoutPath(found.error, Address()) : "no longer a disk";
}

std::unique_ptr<ListedDisk> CollectionItem::OpenHostFolder(std::string& error) const {
  int why = 0;
  HeldFolder held = OpenFolderInCollection(root_, std::string(disk_.file()), why);
  if (!held.Open()) {
    error = "no longer a folder";
    return nullptr;
  }
  // The listing takes over the held folder, so the descriptor lives as long as the listing does.
  return std::make_unique<ListedFolder>(std::move(held));
}

std::unique_ptr<DiskSource> CollectionItem::OpenSource(const ArchiveModuleGetter& archive_module,
                                                       std::string& error) const {
  if (HostFolder() && !disk_.file().empty()) {
    std::unique_ptr<ListedDisk> folder = OpenHostFolder(error);
    // The folder may have lost its DISKID.QVD since the scan. A described folder has none either,
    // so it is refused here though OpenListed opens it.
    if (folder && !HoldsDiskId(*folder, "")) {
      error = "no longer a disk";
      return nullptr;
    }
    return folder;
  }
  OpenedItem opened = Open(archive_module);
  if (opened.found.kind == PathKind::Disk) {
    if (std::unique_ptr<DiskSource> source = TakeSource(opened.found.disk)) return source;
  }
  error = Unopened(opened.found);
  return nullptr;
}

std::unique_ptr<ListedDisk> CollectionItem::OpenListed(const ArchiveModuleGetter& archive_module,
                                                       std::string& error) const {
  // A folder of the collection's host folder (a described folder, or a
  // menu disk's), or the collection itself when it is one; a collection
  // named by its address inside archives is read from there.
  if (HostFolder()) {
    if (std::unique_ptr<ListedDisk> folder = OpenHostFolder(error)) return folder;
    // Beneath the root a refused folder is final, with the error already set; trying again by
    // address is left to the collection itself.
    if (!disk_.file().empty()) return nullptr;
  }
  OpenedItem opened = Open(archive_module);
  if (opened.found.disk.disk) return std::move(opened.found.disk.disk);
  error = Unopened(opened.found);
  return nullptr;
}

CopiedDisk CollectionItem::OpenForCopy(const ArchiveModuleGetter& archive_module) const {
  OpenedItem opened = Open(archive_module);
  PathClass& found = opened.found;
  if (disk_.inner().empty()) {
    // A file or folder of the collection's folder, as the disk alone is,
    // copied from the one held.
    CopiedDisk copy = CopyOf(HostFile(), found);
    // Hands the held folder to the copy, since `opened` closes what it still holds on return.
    if (copy.kind == DiskKind::Folder) copy.folder = std::move(opened.folder);
    if (copy.kind == DiskKind::Image) copy.image = std::move(opened.file);
    return copy;
  }
  CopiedDisk copy;
  copy.name = KeptName();
  // Inside an archive there is no host path to copy from, so a disk without an opened reader is a
  // failure, folders included.
  if (found.kind != PathKind::Disk || !found.disk.disk) {
    copy.error = HostFile() + ": " + Unopened(found);
    return copy;
  }
  // Copied file by file from the archive, as an image in an archive is.
  copy.kind = disk_.kind() == DiskKind::Image ? DiskKind::ImageInArchive : DiskKind::Archive;
  copy.disk = std::move(found.disk.disk);
  return copy;
}

}  // namespace qvd
