// A disk of a collection as one value: the collection's root, and where the
// disk lies beneath it (a file or folder of the root's folder, and inside it,
// when it is an archive, the entries that lead to the disk, one archive in
// the next). It opens itself, as the walk found it, for the menu, the file
// view, the checker and the copy DOSBox runs on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/collection/collection_disk.h"
#include "host/collection/path_class.h"
#include "host/disk/archive_module_client.h"
#include "host/disk/descriptor.h"
#include "host/disk/held_folder.h"
#include "host/disk/listed_disk.h"
#include "pc/disk_source.h"

namespace qvd {

// A disk opened for a copy of its files: the name its copy is kept by, and
// how the copy reads it (a Folder of the host through `folder` when it is
// held, else at `name`; an Image file through `image` when it is held, else
// at `name`; an Archive or ImageInArchive through `disk`). Kind None when
// it cannot be opened: `error` says why in one line.
struct CopiedDisk {
  std::string name;
  DiskKind kind = DiskKind::None;
  std::unique_ptr<ListedDisk> disk;
  HeldFolder folder;
  std::unique_ptr<Fd> image;
  std::string error;
};

// The disk `found` (a path classified, named `name`) as a copy reads it; its
// opened archive or image is taken from it.
CopiedDisk CopyOf(const std::string& name, PathClass& found);

// A disk of a collection as its item opened it: what ClassifyPath found,
// read through the file or folder of the collection's folder that the item
// opened beneath the root, which stays open as long as this lives.
struct OpenedItem {
  PathClass found;
  std::unique_ptr<Fd> file;  // the file of the collection's folder, open
  HeldFolder folder;         // or the folder, held
  // The path the disk is read at: the name of the one held, else its
  // address (the collection itself, or a disk named inside archives).
  std::string at;
};

// The address of a disk of the collection at `root`: its path from `root`,
// parts joined by "/", through the archives it lies in
// ("COLL.ISO/GAMES/ASTEROID.ZIP"). ClassifyPath takes it back as the disk.
std::string DiskAddress(const std::string& root, const CollectionDisk& disk);

// An archive of the collection's folder, opened as the walk opened it, for
// the disks inside it to be read through; `error` says why when it is not.
struct HeldArchive {
  std::unique_ptr<Fd> file;
  OpenedDisk archive;
  std::string error;
};

class CollectionItem {
 public:
  CollectionItem(std::string root, CollectionDisk disk)
      : root_(std::move(root)), disk_(std::move(disk)) {}

  const std::string& root() const { return root_; }
  const CollectionDisk& disk() const { return disk_; }
  // The file or folder of the root's folder the disk is or lies in ("/"
  // between parts); empty for the root itself.
  std::string_view file() const { return disk_.file(); }
  // The entries inside that file that lead to the disk, the outermost
  // archive's first, each a DOS path inside the one before; none for a disk
  // that is the file itself.
  std::vector<std::string> Entries() const;

  // DiskAddress of the disk.
  std::string Address() const { return DiskAddress(root_, disk_); }
  // The host's file or folder: the root, or `file` beneath it.
  std::string HostFile() const;
  // The name its kept copy for DOSBox goes by: the host's file, and the
  // entries inside it.
  std::string KeptName() const;

  // The disk as ClassifyPath finds it through its address, the file or
  // folder of the root's folder it is or lies in opened as the walk opened
  // it (beneath the root, never through a link on the way).
  OpenedItem Open(const ArchiveModuleGetter& archive_module) const;
  // Whether the disk lies inside an archive of the root's folder (not the
  // archive itself): disks that can be read through one opened archive.
  bool InArchive() const { return !disk_.file().empty() && !disk_.inner().empty(); }
  // The archive of the root's folder the disk lies in (its HostFile).
  HeldArchive OpenArchive(const ArchiveModuleGetter& archive_module) const;
  // The disk as Open finds it, read through `archive`: what OpenArchive
  // opened (`kind`, `holds_disks`), here read by this caller alone.
  PathClass OpenThrough(std::unique_ptr<ListedDisk> archive, DiskKind kind, bool holds_disks,
                        const ArchiveModuleGetter& archive_module) const;
  // For the DOS file calls (the disk's menu); null and a short reason when
  // it cannot be opened. A folder of the root's folder is read through the
  // folder held.
  std::unique_ptr<DiskSource> OpenSource(const ArchiveModuleGetter& archive_module,
                                         std::string& error) const;
  // As a disk that lists its folders (a folder disk too), for its file view;
  // null and a short reason when it cannot be opened.
  std::unique_ptr<ListedDisk> OpenListed(const ArchiveModuleGetter& archive_module,
                                         std::string& error) const;
  // For the copy DOSBox runs on: a folder of the root's folder held, as for
  // the file view; a disk inside an archive is copied from there, and kept
  // under its KeptName.
  CopiedDisk OpenForCopy(const ArchiveModuleGetter& archive_module) const;

 private:
  // A folder of the host (a menu disk's, or a described one), not inside an archive.
  bool HostFolder() const { return disk_.kind() == DiskKind::Folder && disk_.inner().empty(); }
  // The folder of a HostFolder disk, held by its descriptor; null and why.
  std::unique_ptr<ListedDisk> OpenHostFolder(std::string& error) const;
  // Why a disk cannot be opened, from what Open found.
  std::string Unopened(const PathClass& found) const;

  std::string root_;
  CollectionDisk disk_;
};

}  // namespace qvd
