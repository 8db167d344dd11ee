// A disk of a collection as one value: each kind of place it may lie in
// (a folder, a file, an image, a folder inside an archive, a disk two
// archives down, a described folder) opens itself for the menu, the file
// view and the DOSBox copy; and a folder of the collection swapped for a
// link to one outside is never opened, however the swap falls.
#include "host/collection/collection_item.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "host/collection/collection_scan.h"
#include "host/collection/description.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

std::string DiskId(const std::string& name) {
  return "Disk " + name + "\r\n2\r\n3\r\nNONE\r\nGO\r\nNONE\r\n";
}

// Zips the files of `dir` (made by `fill`) into `zip`, and removes `dir`.
void Zip(const std::string& dir, const std::string& zip, const std::string& names) {
  fs::create_directories(fs::path(zip).parent_path());
  ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && zip -q -r -X " + Quote(zip) + " " + names));
  fs::remove_all(dir);
}

void DiskZip(DiskFolder& temp, const std::string& zip, const std::string& name) {
  const std::string dir = temp.Path("make-" + name);
  fs::create_directories(dir);
  WriteFileBytes(dir + "/DISKID.QVD", DiskId(name));
  Zip(dir, zip, "DISKID.QVD");
}

// The disks of the collection at `root`, by their place.
std::map<std::string, CollectionDisk> ScanDisks(const std::string& root) {
  ScanOptions options;
  options.archive_module = LinkedArchiveModule;
  CollectionIndex index;
  std::string error;
  EXPECT_TRUE(ScanCollection(root, options, index, error)) << error;
  std::map<std::string, CollectionDisk> disks;
  for (const FileRecord& r : index.files) {
    for (const CollectionDisk& d : r.disks) disks.emplace(d.place(), d);
  }
  return disks;
}

bool Lists(ListedDisk& disk, const std::string& name) {
  std::vector<DiskEntry> entries;
  if (disk.List("", entries) != IoOk) return false;
  for (const DiskEntry& e : entries) {
    if (e.name == name) return true;
  }
  return false;
}

TEST(CollectionItem, OpensItselfWhereverItLies) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  fs::create_directories(root + "/GAMES/TIDES");
  WriteFileBytes(root + "/GAMES/TIDES/DISKID.QVD", DiskId("TIDES"));
  DiskZip(temp, root + "/GAMES/CHESS.ZIP", "CHESS");
  ASSERT_TRUE(MakeImage(root + "/UTIL.IMG", 360, {{"DISKID.QVD", DiskId("UTIL")}}));
  // An archive with a folder disk in it, and one two archives down.
  const std::string cd = temp.Path("make-cd");
  fs::create_directories(cd + "/GAMES/ROCKS");
  WriteFileBytes(cd + "/GAMES/ROCKS/DISKID.QVD", DiskId("ROCKS"));
  DiskZip(temp, cd + "/BALL.ZIP", "BALL");
  Zip(cd, root + "/CD.ZIP", "GAMES BALL.ZIP");
  const std::string sets = temp.Path("make-sets");
  DiskZip(temp, sets + "/PACK/GAME.ZIP", "GAME");
  DiskZip(temp, sets + "/PACK/GAME2.ZIP", "GAME2");
  Zip(sets + "/PACK", sets + "/PACK1.ZIP", "GAME.ZIP GAME2.ZIP");
  Zip(sets, root + "/SETS.ZIP", "PACK1.ZIP");
  // A described folder: no DISKID.QVD, a description and a program.
  fs::create_directories(root + "/TIDE");
  WriteFileBytes(root + "/TIDE/FILE_ID.DIZ", "Tide Watch\r\n");
  WriteFileBytes(root + "/TIDE/GO.EXE", "MZ");

  struct Case {
    std::string place, address;
    std::vector<std::string> entries;
    DiskKind copied;
    std::string listed;  // a file its listing shows
  };
  const std::vector<Case> cases = {
      {"GAMES\\TIDES", "GAMES/TIDES", {}, DiskKind::Folder, "DISKID.QVD"},
      {"GAMES\\CHESS.ZIP", "GAMES/CHESS.ZIP", {}, DiskKind::Archive, "DISKID.QVD"},
      {"UTIL.IMG", "UTIL.IMG", {}, DiskKind::Image, "DISKID.QVD"},
      {"CD.ZIP\\GAMES\\ROCKS",
       "CD.ZIP/GAMES/ROCKS",
       {"GAMES\\ROCKS"},
       DiskKind::Archive,
       "DISKID.QVD"},
      {"CD.ZIP\\BALL.ZIP", "CD.ZIP/BALL.ZIP", {"BALL.ZIP"}, DiskKind::Archive, "DISKID.QVD"},
      {"SETS.ZIP\\PACK1.ZIP\\GAME2.ZIP",
       "SETS.ZIP/PACK1.ZIP/GAME2.ZIP",
       {"PACK1.ZIP", "GAME2.ZIP"},
       DiskKind::Archive,
       "DISKID.QVD"},
      {"TIDE", "TIDE", {}, DiskKind::Folder, "GO.EXE"},
  };
  const std::map<std::string, CollectionDisk> disks = ScanDisks(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    ASSERT_EQ(disks.count(c.place), 1u);
    const CollectionDisk& d = disks.at(c.place);
    ASSERT_TRUE(d.Readable()) << d.problem();
    const CollectionItem item(root, d);
    EXPECT_EQ(item.Address(), root + "/" + c.address);
    EXPECT_EQ(item.Entries(), c.entries);
    std::string error;
    std::unique_ptr<ListedDisk> listed = item.OpenListed(LinkedArchiveModule, error);
    ASSERT_TRUE(listed) << error;
    EXPECT_TRUE(Lists(*listed, c.listed));
    const CopiedDisk copy = item.OpenForCopy(LinkedArchiveModule);
    EXPECT_EQ(copy.kind, c.copied) << copy.error;
    EXPECT_EQ(copy.disk != nullptr, c.copied == DiskKind::Archive || c.copied == DiskKind::Image);
    // Held, as the walk found it.
    EXPECT_EQ(copy.folder.Open(), c.copied == DiskKind::Folder);
    EXPECT_EQ(copy.image != nullptr, c.copied == DiskKind::Image);
    if (d.described()) continue;
    // The menu reads the disk's own DISKID.QVD.
    std::unique_ptr<DiskSource> source = item.OpenSource(LinkedArchiveModule, error);
    ASSERT_TRUE(source) << error;
    std::string bytes;
    EXPECT_EQ(ReadWhole(*source, "DISKID.QVD", 4096, bytes), IoOk);
    EXPECT_EQ(bytes.substr(0, bytes.find('\r')), std::string(d.field(Heading1Field)));
  }
  // Gone since the scan: each way of opening says so, none opens another.
  fs::remove_all(root + "/GAMES");
  for (const char* place : {"GAMES\\TIDES", "GAMES\\CHESS.ZIP"}) {
    const CollectionItem item(root, disks.at(place));
    std::string error;
    EXPECT_FALSE(item.OpenSource(LinkedArchiveModule, error)) << place;
    EXPECT_FALSE(item.OpenListed(LinkedArchiveModule, error)) << place;
    EXPECT_EQ(item.OpenForCopy(LinkedArchiveModule).kind, DiskKind::None) << place;
  }
}

// A described folder of the collection (and a menu disk's), opened for its
// files, its menu, its check or its copy, is walked to beneath the root: a
// folder on the way swapped for a link to one outside is refused, and while
// the disk's own folder and a link trade names without pause, what opens is
// the folder inside or nothing, never the one outside.
TEST(CollectionItem, AFolderSwappedForALinkIsNeverOpened) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  temp.Write("SHELF/G/TIDE/FILE_ID.DIZ", "Tide Watch\r\n");
  temp.Write("SHELF/G/TIDE/GO.EXE", "MZ inside");
  temp.Write("SHELF/G/MENU/DISKID.QVD", DiskId("MENU"));
  temp.Write("OUT/TIDE/EVIL.EXE", "MZ outside");
  temp.Write("OUT/TIDE/GO.EXE", "MZ outside");
  temp.Write("OUT/MENU/DISKID.QVD", DiskId("OUTSIDE"));
  const std::map<std::string, CollectionDisk> disks = ScanDisks(root);
  ASSERT_EQ(disks.count("G\\TIDE"), 1u);
  ASSERT_EQ(disks.count("G\\MENU"), 1u);
  const CollectionItem tide(root, disks.at("G\\TIDE")), menu(root, disks.at("G\\MENU"));
  std::string error;
  // G swapped for a link once, between the scan and the open.
  fs::rename(root + "/G", root + "/G.OLD");
  fs::create_directory_symlink(temp.Path("OUT"), root + "/G");
  EXPECT_FALSE(tide.OpenListed(LinkedArchiveModule, error));
  EXPECT_EQ(error, "no longer a folder");
  EXPECT_FALSE(menu.OpenSource(LinkedArchiveModule, error));
  EXPECT_EQ(menu.OpenForCopy(LinkedArchiveModule).kind, DiskKind::None);
  EXPECT_EQ(menu.Open(LinkedArchiveModule).found.kind,
            PathKind::Neither);  // as the checker opens it
  fs::remove(root + "/G");
  fs::rename(root + "/G.OLD", root + "/G");
  // The disk's folder and a link to the outside one trading names.
  fs::create_directory_symlink(temp.Path("OUT/TIDE"), root + "/G/TIDE.LNK");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string dir = root + "/G/TIDE", link = root + "/G/TIDE.LNK";
    while (!stop) ::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  int opened = 0;
  for (int run = 0; run < 2000; ++run) {
    std::unique_ptr<ListedDisk> listed = tide.OpenListed(LinkedArchiveModule, error);
    if (!listed) continue;
    ++opened;
    EXPECT_FALSE(Lists(*listed, "EVIL.EXE"));
    std::string bytes;
    if (ReadDiskFile(*listed, "GO.EXE", 64, bytes) == 0) {
      EXPECT_EQ(bytes, "MZ inside");
    }
  }
  stop = true;
  swapper.join();
  RecordProperty("opened_inside", opened);
}

}  // namespace
}  // namespace qvd
