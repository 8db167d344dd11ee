// Tests of finding the disks of a collection: trees, archives of disks, and
// what is not a disk, made with zip, xorriso, mkfs.fat and mcopy.
#include "host/collection/collection_scan.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "host/collection/collection_item.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

std::string DiskId(const std::string& name) {
  return "Disk " + name + "\r\n" + name + " heading 2\r\n" + name + " heading 3\r\nREADME.TXT\r\n" +
         name + "\r\nNONE\r\n";
}

// A disk's files in a folder of the host.
void WriteDiskFolder(const std::string& dir, const std::string& name) {
  fs::create_directories(dir);
  WriteFileBytes(dir + "/DISKID.QVD", DiskId(name));
  WriteFileBytes(dir + "/README.TXT", "About " + name + "\r\n");
}

// A disk as a ZIP made by Info-ZIP's zip.
void WriteDiskZip(const DiskFolder& temp, const std::string& path, const std::string& name) {
  const std::string dir = temp.Path("make-" + name);
  WriteDiskFolder(dir, name);
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(
      RunCommand("cd " + Quote(dir) + " && zip -q -X " + Quote(path) + " DISKID.QVD README.TXT"));
  fs::remove_all(dir);
}

void WriteDiskImage(const DiskFolder& temp, const std::string& path, const std::string& name) {
  fs::create_directories(fs::path(path).parent_path());
  (void)temp;
  ASSERT_TRUE(MakeImage(path, 360, {{"DISKID.QVD", DiskId(name)}, {"README.TXT", "About\r\n"}}));
}

// One line a disk: its place, kind, and heading 1 or "!" and the reason.
std::vector<std::string> Lines(const CollectionIndex& index) {
  std::vector<std::string> lines;
  for (const FileRecord& r : index.files) {
    for (const CollectionDisk& d : r.disks) {
      lines.push_back(
          std::string(d.place()) + " " + KindName(d.kind()) + " " +
          (d.Readable() ? std::string(d.field(Heading1Field)) : "!" + std::string(d.problem())));
    }
  }
  return lines;
}

ScanOptions Linked() {
  ScanOptions options;
  options.archive_module = LinkedArchiveModule;
  return options;
}

std::vector<std::string> Scan(const std::string& root, std::vector<std::string>* found = nullptr) {
  CollectionIndex index;
  std::string error;
  ScanOptions options;
  options.archive_module = LinkedArchiveModule;
  if (found != nullptr) {
    options.found = [&](const CollectionDisk& d) { found->emplace_back(d.place()); };
  }
  EXPECT_TRUE(ScanCollection(root, options, index, error)) << error;
  return Lines(index);
}

// A shelf of disks: folders, ZIPs, images, a damaged ZIP, an archive without
// DISKID.QVD, a text file, and disks 8 and 9 folders down.
void MakeShelf(const DiskFolder& temp, const std::string& root) {
  WriteDiskZip(temp, root + "/GAMES/TIDEWTCH.ZIP", "TIDEWATCH");
  WriteDiskFolder(root + "/GAMES/CHESS", "CHESS");
  WriteDiskImage(temp, root + "/UTILS/DISK1.IMG", "UTILITIES");
  WriteFileBytes(root + "/UTILS/BROKEN.ZIP", "PK\x03\x04 this is not the rest of a ZIP");
  WriteFileBytes(root + "/README.TXT", "The shelf\r\n");
  ASSERT_TRUE(RunCommand("cd " + Quote(root) + " && zip -q NOTES.ZIP README.TXT"));
  WriteDiskZip(temp, root + "/A/B/C/D/E/F/G/H/DEEP.ZIP", "DEEP");
  WriteDiskZip(temp, root + "/A/B/C/D/E/F/G/H/I/DEEPER.ZIP", "DEEPER");
}

const std::vector<std::string> ShelfLines = {
    "A\\B\\C\\D\\E\\F\\G\\H\\DEEP.ZIP archive Disk DEEP",
    "GAMES\\CHESS folder Disk CHESS",
    "GAMES\\TIDEWTCH.ZIP archive Disk TIDEWATCH",
    "NOTES.ZIP archive !no DISKID.QVD",
    "UTILS\\BROKEN.ZIP unknown !damaged archive (Truncated ZIP file header)",
    "UTILS\\DISK1.IMG image Disk UTILITIES",
};

TEST(CollectionScan, FindsTheDisksOfAFolderTreeInNameOrder) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  MakeShelf(temp, root);
  std::vector<std::string> found;
  const std::vector<std::string> lines = Scan(root, &found);
  ASSERT_EQ(lines.size(), ShelfLines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("BROKEN") != std::string::npos) {
      EXPECT_TRUE(lines[i].starts_with("UTILS\\BROKEN.ZIP unknown !damaged archive")) << lines[i];
    } else {
      EXPECT_EQ(lines[i], ShelfLines[i]);
    }
  }
  EXPECT_EQ(found.size(), lines.size());  // each disk reported as it is found
}

// A link to a disk inside the collection is a disk there; one that leads out
// of the collection's folder is never read, whatever it points at.
TEST(CollectionScan, LinksAreFollowedOnlyInsideTheCollection) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  WriteDiskZip(temp, root + "/GAMES/TIDEWTCH.ZIP", "TIDEWATCH");
  WriteDiskZip(temp, temp.Path("ELSEWHERE/OUTSIDE.ZIP"), "OUTSIDE");
  fs::create_symlink("GAMES/TIDEWTCH.ZIP", root + "/SAME.ZIP");
  fs::create_symlink(temp.Path("ELSEWHERE/OUTSIDE.ZIP"), root + "/OUT.ZIP");
  fs::create_symlink("../ELSEWHERE/OUTSIDE.ZIP", root + "/UP.ZIP");
  fs::create_symlink("/etc/passwd", root + "/PASS.ZIP");
  const std::vector<std::string> expected = {
      "GAMES\\TIDEWTCH.ZIP archive Disk TIDEWATCH",
      "SAME.ZIP archive Disk TIDEWATCH",
  };
  EXPECT_EQ(Scan(root), expected);
}

TEST(CollectionScan, ReadsTheDisksInsideAnIsoOfTheTreeInPlace) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  MakeShelf(temp, root);
  fs::remove(root + "/UTILS/BROKEN.ZIP");
  fs::remove_all(root + "/A");  // deeper than ISO 9660 keeps folders in place
  const std::string iso = temp.Path("SHELF.ISO");
  ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -R -J -o " + Quote(iso) + " " + Quote(root) +
                         " 2>/dev/null"));
  const std::vector<std::string> expected = {
      "GAMES\\CHESS folder Disk CHESS",
      "GAMES\\TIDEWTCH.ZIP archive Disk TIDEWATCH",
      "NOTES.ZIP archive !no DISKID.QVD",
      "UTILS\\DISK1.IMG image Disk UTILITIES",
  };
  EXPECT_EQ(Scan(iso), expected);
  // The same ISO inside a folder: its place leads the inner one.
  fs::create_directories(temp.Path("CDS"));
  fs::rename(iso, temp.Path("CDS/SHELF.ISO"));
  const std::vector<std::string> lines = Scan(temp.Path("CDS"));
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_EQ(lines[1], "SHELF.ISO\\GAMES\\TIDEWTCH.ZIP archive Disk TIDEWATCH");
}

// Archives inside archives are looked into to three levels, the host's file
// the first (an ISO holding a ZIP of ZIP disks); one deeper is listed with
// that reason.
TEST(CollectionScan, ArchivesOfDisksNestToThreeLevels) {
  DiskFolder temp;
  const std::string root = temp.Path("BUNDLE");
  WriteDiskZip(temp, root + "/ONE.ZIP", "ONE");
  WriteDiskImage(temp, root + "/TWO.IMA", "TWO");
  WriteDiskZip(temp, temp.Path("inner/THREE.ZIP"), "THREE");
  ASSERT_TRUE(RunCommand("cd " + Quote(temp.Path("inner")) + " && zip -q " +
                         Quote(root + "/NESTED.ZIP") + " THREE.ZIP"));
  const std::string bundle = temp.Path("BUNDLE.ZIP");
  ASSERT_TRUE(RunCommand("cd " + Quote(root) + " && zip -q -r " + Quote(bundle) + " ."));
  EXPECT_EQ(Scan(bundle),
            (std::vector<std::string>{"NESTED.ZIP\\THREE.ZIP archive Disk THREE",
                                      "ONE.ZIP archive Disk ONE", "TWO.IMA image Disk TWO"}));
  fs::remove_all(root);
  fs::create_directories(temp.Path("CD/PACKS"));
  fs::rename(bundle, temp.Path("CD/PACKS/BUNDLE.ZIP"));
  EXPECT_EQ(Scan(temp.Path("CD")),
            (std::vector<std::string>{"PACKS\\BUNDLE.ZIP\\NESTED.ZIP\\THREE.ZIP archive Disk THREE",
                                      "PACKS\\BUNDLE.ZIP\\ONE.ZIP archive Disk ONE",
                                      "PACKS\\BUNDLE.ZIP\\TWO.IMA image Disk TWO"}));
  // The archive of disks inside the bundle, named by its address, is a
  // collection too, whose disks open through their addresses.
  const std::string nested = temp.Path("CD/PACKS/BUNDLE.ZIP/NESTED.ZIP");
  CollectionIndex index;
  std::string error;
  ASSERT_TRUE(ScanCollection(nested, Linked(), index, error)) << error;
  ASSERT_EQ(Lines(index), std::vector<std::string>{"THREE.ZIP archive Disk THREE"});
  const CollectionDisk& three = index.files.at(0).disks.at(0);
  EXPECT_EQ(CollectionItem(nested, three).Address(), nested + "/THREE.ZIP");
  std::unique_ptr<DiskSource> disk =
      CollectionItem(nested, three).OpenSource(LinkedArchiveModule, error);
  ASSERT_TRUE(disk) << error;
  std::string bytes;
  EXPECT_EQ(ReadWhole(*disk, "DISKID.QVD", 4096, bytes), IoOk);
  EXPECT_TRUE(bytes.starts_with("Disk THREE\r\n"));
  // On a CD-ROM the ZIP of ZIPs is one level deeper: its inner ZIP of disks
  // is the fourth.
  const std::string iso = temp.Path("SHELF/CD.ISO");
  fs::create_directories(temp.Path("SHELF"));
  ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -R -J -o " + Quote(iso) + " " +
                         Quote(temp.Path("CD")) + " 2>/dev/null"));
  EXPECT_EQ(Scan(temp.Path("SHELF")),
            (std::vector<std::string>{
                "CD.ISO\\PACKS\\BUNDLE.ZIP\\NESTED.ZIP unknown !" + std::string(TooDeep),
                "CD.ISO\\PACKS\\BUNDLE.ZIP\\ONE.ZIP archive Disk ONE",
                "CD.ISO\\PACKS\\BUNDLE.ZIP\\TWO.IMA image Disk TWO"}));
}

TEST(CollectionScan, CollectionsOfOneDiskAndOfNone) {
  DiskFolder temp;
  WriteDiskFolder(temp.Path("ONLY"), "ONLY");
  EXPECT_EQ(Scan(temp.Path("ONLY")), std::vector<std::string>{"ONLY folder Disk ONLY"});
  WriteDiskZip(temp, temp.Path("ONE/DISK.ZIP"), "ONE");
  EXPECT_EQ(Scan(temp.Path("ONE")), std::vector<std::string>{"DISK.ZIP archive Disk ONE"});
  fs::create_directories(temp.Path("NONE/EMPTY"));
  WriteFileBytes(temp.Path("NONE/NOTES.TXT"), "nothing\r\n");
  EXPECT_EQ(Scan(temp.Path("NONE")), std::vector<std::string>{});
  CollectionIndex index;
  std::string error;
  EXPECT_FALSE(ScanCollection(temp.Path("MISSING"), Linked(), index, error));
  EXPECT_EQ(error, temp.Path("MISSING") + ": No such file or directory");
}

// Files that are neither archives, images nor disk folders are passed over;
// one whose name or first bytes promise a disk and that cannot be read is
// listed with its reason.
TEST(CollectionScan, OnlyWhatPromisesADiskIsListed) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  WriteDiskZip(temp, root + "/GOOD.ZIP", "GOOD");
  WriteFileBytes(root + "/.keep", "");
  WriteFileBytes(root + "/empty", "");
  WriteFileBytes(root + "/notes.txt", "Disks to buy:\n");
  WriteFileBytes(root + "/data.bin", std::string(70000, '\x5A'));
  WriteFileBytes(root + "/EMPTY.ZIP", "");
  WriteFileBytes(root + "/NOISE.IMG", std::string(4096, 'x'));
  // A ZIP by its first bytes only, cut short.
  const std::string good = ReadFileBytes(root + "/GOOD.ZIP");
  WriteFileBytes(root + "/download", good.substr(0, 40));
  const std::vector<std::string> lines = Scan(root);
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("download unknown !")) << lines[0];
  EXPECT_EQ(lines[1], "EMPTY.ZIP unknown !an empty file, not a disk");
  EXPECT_EQ(lines[2], "GOOD.ZIP archive Disk GOOD");
  EXPECT_TRUE(lines[3].starts_with("NOISE.IMG unknown !")) << lines[3];
}

// The walk never leaves the collection, however its folders change under
// it: a process swaps a folder for a link to a folder outside, again and
// again, while the collection is scanned many times.
TEST(CollectionScan, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
  DiskFolder temp;
  const std::string root = temp.Path("COL");
  WriteDiskZip(temp, root + "/A/IN.ZIP", "INSIDE");
  for (int i = 0; i < 300; ++i) WriteFileBytes(root + "/A/f" + std::to_string(i), "x");
  fs::create_directories(root + "/B");
  WriteDiskFolder(temp.Path("OUT/DISK"), "OUTSIDE");
  WriteDiskZip(temp, temp.Path("OUT/OUT.ZIP"), "OUTSIDE");
  WriteDiskFolder(temp.Path("OUT"), "OUTSIDE");
  const std::string b = root + "/B", kept = root + "/.B";
  // The swapper is ended however the test ends.
  struct Swapper {
    pid_t pid = ::fork();
    ~Swapper() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } swapper;
  ASSERT_GE(swapper.pid, 0);
  if (swapper.pid == 0) {
    for (;;) {
      if (::rename(b.c_str(), kept.c_str()) != 0) continue;
      if (::symlink(temp.Path("OUT").c_str(), b.c_str()) == 0) ::unlink(b.c_str());
      ::rename(kept.c_str(), b.c_str());
    }
  }
  int inside = 0;
  for (int run = 0; run < 200; ++run) {
    for (const std::string& line : Scan(root)) {
      ASSERT_EQ(line.find("OUTSIDE"), std::string::npos) << "run " << run << ": " << line;
      inside += line == "A\\IN.ZIP archive Disk INSIDE";
    }
  }
  EXPECT_EQ(inside, 200);
}

// Disks are listed in natural order, in folders and inside archives alike:
// numbers by their value, letters without regard to case.
TEST(CollectionScan, DisksAreInNaturalOrder) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  for (const char* name : {"DISK10.ZIP", "disk2.zip", "Disk1.zip", "DISK9.ZIP"})
    WriteDiskZip(temp, root + "/" + name, name);
  const std::vector<std::string> in_folder = {
      "Disk1.zip archive Disk Disk1.zip", "disk2.zip archive Disk disk2.zip",
      "DISK9.ZIP archive Disk DISK9.ZIP", "DISK10.ZIP archive Disk DISK10.ZIP"};
  EXPECT_EQ(Scan(root), in_folder);
  const std::string zip = temp.Path("ALL.ZIP");
  ASSERT_TRUE(RunCommand("cd " + Quote(root) + " && zip -q " + Quote(zip) + " *"));
  const std::vector<std::string> in_zip = {
      "Disk1.zip archive Disk Disk1.zip", "disk2.zip archive Disk disk2.zip",
      "DISK9.ZIP archive Disk DISK9.ZIP", "DISK10.ZIP archive Disk DISK10.ZIP"};
  EXPECT_EQ(Scan(zip), in_zip);
}

// What an archive of disks holds is read into memory one entry at a time,
// at most 16 MiB each: a larger entry that promises a disk is listed with
// that reason, and the others still are found.
TEST(CollectionScan, AnEntryPastTheMemoryBudgetIsListedWithThatReason) {
  DiskFolder temp;
  const std::string make = temp.Path("make");
  WriteDiskZip(temp, make + "/SMALL.ZIP", "SMALL");
  WriteFileBytes(make + "/HUGE.IMG", std::string(MaxDiskInArchive + 1, '\0'));
  const std::string zip = temp.Path("SET.ZIP");
  ASSERT_TRUE(RunCommand("cd " + Quote(make) + " && zip -q " + Quote(zip) + " HUGE.IMG SMALL.ZIP"));
  EXPECT_EQ(Scan(zip), (std::vector<std::string>{
                           "HUGE.IMG unknown !larger than 16M: not read inside an archive",
                           "SMALL.ZIP archive Disk SMALL"}));
}

// A disk found is opened again as the walk found it: a folder on its way
// swapped for a link since is refused, a link to a file inside still opens.
TEST(CollectionScan, ADiskIsOpenedAgainOnlyWhereTheWalkFoundIt) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  WriteDiskZip(temp, root + "/GAMES/GAME.ZIP", "INSIDE");
  fs::create_symlink("GAMES/GAME.ZIP", root + "/SAME.ZIP");
  WriteDiskZip(temp, temp.Path("OUT/GAME.ZIP"), "OUTSIDE");
  CollectionIndex index;
  std::string error;
  ASSERT_TRUE(ScanCollection(root, Linked(), index, error));
  ASSERT_EQ(Lines(index), (std::vector<std::string>{"GAMES\\GAME.ZIP archive Disk INSIDE",
                                                    "SAME.ZIP archive Disk INSIDE"}));
  const CollectionDisk game = index.files[0].disks[0], same = index.files[1].disks[0];
  EXPECT_TRUE(CollectionItem(root, same).OpenSource(LinkedArchiveModule, error)) << error;
  fs::rename(root + "/GAMES", root + "/GAMES.OLD");
  fs::create_symlink(temp.Path("OUT"), root + "/GAMES");
  EXPECT_FALSE(CollectionItem(root, game).OpenSource(LinkedArchiveModule, error));
  EXPECT_EQ(error, "no longer a file of the collection");
  EXPECT_FALSE(CollectionItem(root, same).OpenSource(LinkedArchiveModule, error));
}

// Counting a folder's disks stops at the number asked for, and says so; the
// folder itself, when it is one disk, is not among them. Nothing is kept.
TEST(CollectionScan, CountingDisksStopsWhereAsked) {
  DiskFolder temp;
  for (int i = 1; i <= 5; ++i) WriteDiskFolder(temp.Path("SHELF/D" + std::to_string(i)), "D");
  const auto count = [&](const std::string& root, std::size_t enough) {
    const DiskCount c =
        CountDisksInside(root, LinkedArchiveModule, enough, std::chrono::milliseconds(60000));
    return std::to_string(c.count) + (c.whole ? " whole" : " cut");
  };
  EXPECT_EQ(count(temp.Path("SHELF"), 10), "5 whole");
  EXPECT_EQ(count(temp.Path("SHELF"), 3), "3 cut");
  EXPECT_EQ(count(temp.Path("SHELF/D1"), 10), "0 whole");
  EXPECT_EQ(CollectionTitle(temp.Path("SHELF/D1/..")), "SHELF");
  EXPECT_EQ(CollectionTitle(temp.Path("SHELF") + "/."), "SHELF");
  EXPECT_EQ(CollectionTitle("some/where"), "some/where");
}

TEST(CollectionScan, ADiskIdOfFewLinesAndOddLineEndsFillsWhatItHas) {
  DiskFolder temp;
  fs::create_directories(temp.Path("C/D"));
  WriteFileBytes(temp.Path("C/D/diskid.qvd"), "First\rSecond\nThird\r\n\x1AREADME");
  CollectionIndex index;
  std::string error;
  ASSERT_TRUE(ScanCollection(temp.Path("C"), Linked(), index, error));
  ASSERT_EQ(index.files.size(), 1u);
  const CollectionDisk& d = index.files[0].disks.at(0);
  EXPECT_EQ(d.field(Heading1Field), "First");
  EXPECT_EQ(d.field(Heading2Field), "Second");
  EXPECT_EQ(d.field(Heading3Field), "Third");
  EXPECT_EQ(d.field(ReadmeField), "");
}

TEST(CollectionScan, AnUnchangedFileIsTakenFromTheEarlierIndex) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  WriteDiskZip(temp, root + "/A.ZIP", "ALPHA");
  WriteDiskZip(temp, root + "/B.ZIP", "BETA");
  CollectionIndex first, second;
  std::string error;
  ASSERT_TRUE(ScanCollection(root, Linked(), first, error));
  // The earlier index says otherwise for both; only B changes on disk.
  for (int f = 0; f < 2; ++f) {
    DiskParts parts = first.files[static_cast<std::size_t>(f)].disks[0].Parts();
    parts.fields[Heading1Field] = "from the index";
    first.files[static_cast<std::size_t>(f)].disks[0] = parts;
  }
  WriteDiskZip(temp, root + "/B.ZIP", "BETA2");
  ScanOptions options = Linked();
  options.earlier = &first;
  ASSERT_TRUE(ScanCollection(root, options, second, error));
  EXPECT_EQ(Lines(second),
            (std::vector<std::string>{"A.ZIP archive from the index", "B.ZIP archive Disk BETA2"}));
}

TEST(CollectionScan, OpensEachDiskItFoundForTheDosCalls) {
  DiskFolder temp;
  const std::string root = temp.Path("SHELF");
  MakeShelf(temp, root);
  fs::remove_all(root + "/A");
  const std::string iso = temp.Path("SHELF.ISO");
  ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -R -J -o " + Quote(iso) + " " + Quote(root) +
                         " 2>/dev/null"));
  for (const std::string& collection : {root, iso}) {
    CollectionIndex index;
    std::string error;
    ASSERT_TRUE(ScanCollection(collection, Linked(), index, error));
    int readable = 0;
    for (const FileRecord& r : index.files) {
      for (const CollectionDisk& d : r.disks) {
        if (!d.Readable()) continue;
        ++readable;
        std::unique_ptr<DiskSource> disk =
            CollectionItem(collection, d).OpenSource(LinkedArchiveModule, error);
        ASSERT_TRUE(disk) << d.place() << ": " << error;
        std::string bytes;
        EXPECT_EQ(ReadWhole(*disk, "diskid.qvd", 4096, bytes), IoOk) << d.place();
        EXPECT_TRUE(bytes.starts_with(std::string(d.field(Heading1Field)) + "\r\n")) << d.place();
      }
    }
    EXPECT_EQ(readable, 3) << collection;
  }
}

}  // namespace
}  // namespace qvd
