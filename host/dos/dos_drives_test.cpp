// The kept drives of a disk: drive A: a copy of a folder, an archive or an
// image as DOS reads it, made once and found again; the disk only read.
#include "host/dos/dos_drives.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "host/disk/descriptor.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// Every file under `root` with its bytes, and every folder (ending in "/").
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // Links are tested first because is_directory and is_regular_file follow them. A link is
    // recorded as its target, such as "-> GO.BAT", so a copy that kept the link would not compare
    // equal to one holding the file's bytes.
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name + "/"] = "";
    } else if (entry.is_regular_file()) {
      tree[name] = ReadFileBytes(entry.path().string());
    } else {
      // A pipe ends up here unopened; reading one that has no writer would block the test.
      tree[name] = "(other)";
    }
  }
  return tree;
}

// The length 3 is given because the bytes begin with a zero, where a plain literal would end and
// leave an empty string.
const std::vector<TestFile> DiskFiles = {
    {"DISKID.QVD", "Heading\r\n"},
    {"GO.BAT", "TOUCH\r\nEXIT\r\n"},
    {"DATA/", ""},
    {"DATA/LEVEL1.DAT", std::string("\x00\x01\xFF", 3)},
};
// What Tree returns for a faithful copy of DiskFiles: the same names, folders with a trailing
// slash and no bytes. A change to one list needs the same change in the other.
const std::map<std::string, std::string> DiskTree = {
    {"DISKID.QVD", "Heading\r\n"},
    {"GO.BAT", "TOUCH\r\nEXIT\r\n"},
    {"DATA/", ""},
    {"DATA/LEVEL1.DAT", std::string("\x00\x01\xFF", 3)},
};

// A name ending in a slash makes a folder. List a folder before the files in it, as DiskFiles does
// with DATA/, and give no empty name, since back() needs a character.
void WriteFolder(const fs::path& root, const std::vector<TestFile>& files) {
  fs::create_directories(root);
  for (const TestFile& f : files) {
    if (f.name.back() == '/') {
      fs::create_directories(root / f.name);
    } else {
      WriteFileBytes((root / f.name).string(), f.bytes);
    }
  }
}

// disk.listed points at the object that opened.disk owns, so the pair travels together and must
// outlive each use of disk.
struct Opened {
  DosDisk disk;
  OpenedDisk opened;
};

Opened Open(const std::string& path) {
  Opened o;
  o.opened = OpenDisk(path, LinkedArchiveModule);
  // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns one.
  // A failed open is therefore reported and the caller goes on.
  EXPECT_EQ(o.opened.error, "");
  o.disk.path = path;
  o.disk.kind = o.opened.kind;
  o.disk.listed = o.opened.disk.get();
  return o;
}

TEST(KeptDrives, FolderDiskIsCopiedAsItsFilesOnceAndFoundAgain) {
  DiskFolder temp;
  const fs::path disk = temp.Path("My Disk");
  WriteFolder(disk, DiskFiles);
  WriteFileBytes(temp.Path("secret"), "host file");
  fs::create_symlink("GO.BAT", disk / "START.BAT");           // inside: copied as a file
  fs::create_symlink(temp.Path("secret"), disk / "OUT.TXT");  // outside: left out
  fs::create_directory_symlink(temp.Path(""), disk / "UP");   // a folder link: left out
  ASSERT_EQ(::mkfifo((disk / "PIPE").c_str(), 0600), 0);      // no file: left out
  // Taken once the links and the pipe are there, so the later comparison also shows whether they
  // were left alone.
  const auto before = Tree(disk);

  Opened o = Open(disk.string());
  ASSERT_EQ(o.disk.kind, DiskKind::Folder);
  KeptDrives drives;
  std::string error;
  ASSERT_TRUE(PrepareKeptDrives(o.disk, temp.Path("data"), drives, error)) << error;
  EXPECT_EQ(drives.kind, DriveAKind::Folder);
  EXPECT_EQ(drives.folder.parent_path(), fs::path(temp.Path("data")));
  // The space in "My Disk" becomes an underscore; what follows the dash is not pinned here.
  EXPECT_TRUE(drives.folder.filename().string().starts_with("My_Disk-"));
  EXPECT_EQ(drives.drive_a, drives.folder / "A");
  EXPECT_EQ(drives.drive_c, drives.folder / "C");
  auto expected = DiskTree;
  expected["START.BAT"] = "TOUCH\r\nEXIT\r\n";
  EXPECT_EQ(Tree(drives.drive_a), expected);
  EXPECT_TRUE(Tree(drives.drive_c).empty());
  EXPECT_EQ(Tree(disk), before);
  // Only the finished folder is left in the data folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path("data")), fs::directory_iterator()), 1);

  // What the program wrote is there at the next run; nothing is copied again.
  WriteFileBytes((drives.drive_a / "SAVED.GAM").string(), "level 2");
  // SAVED.GAM alone would also survive a second copy laid over the first. GO.BAT staying away
  // shows that nothing was copied again.
  fs::remove(drives.drive_a / "GO.BAT");
  KeptDrives again;
  ASSERT_TRUE(PrepareKeptDrives(o.disk, temp.Path("data"), again, error)) << error;
  EXPECT_EQ(again.drive_a, drives.drive_a);
  EXPECT_EQ(ReadFileBytes((again.drive_a / "SAVED.GAM").string()), "level 2");
  EXPECT_FALSE(fs::exists(again.drive_a / "GO.BAT"));
}

TEST(KeptDrives, ArchiveIsCopiedThroughItsListingAndLeftAsItWas) {
  DiskFolder temp;
  WriteFolder(temp.Path("src/GAME"), DiskFiles);
  const std::string zip = temp.Path("GAME.ZIP");
  // Info-ZIP, the disk in one top-level folder: drive A: is that folder.
  ASSERT_TRUE(RunCommand("cd " + Quote(temp.Path("src")) + " && zip -qr " + Quote(zip) + " GAME"));
  const std::string before = ReadFileBytes(zip);

  Opened o = Open(zip);
  ASSERT_EQ(o.disk.kind, DiskKind::Archive);
  KeptDrives drives;
  std::string error;
  ASSERT_TRUE(PrepareKeptDrives(o.disk, temp.Path("data"), drives, error)) << error;
  EXPECT_EQ(drives.kind, DriveAKind::Folder);
  EXPECT_EQ(Tree(drives.drive_a), DiskTree);
  EXPECT_TRUE(drives.said.empty());
  EXPECT_EQ(ReadFileBytes(zip), before);
}

TEST(KeptDrives, FloppyImageIsCopiedWholeOtherImagesFileByFile) {
  // A floppy's size is not enough for an image drive: the third case has 1440K but keeps
  // DISKID.QVD under GAME/, so it is copied as files.
  struct Case {
    const char* label;
    int size_k;
    std::string under;  // the folder DISKID.QVD is in
    DriveAKind kind;
  };
  const Case cases[] = {
      {"a 1.44M floppy", 1440, "", DriveAKind::FloppyImage},
      {"a 360K floppy", 360, "", DriveAKind::FloppyImage},
      {"the disk in the image's only folder", 1440, "GAME/", DriveAKind::Folder},
      {"no floppy's size", 4000, "", DriveAKind::Folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, so that no case finds the drives kept by the one before.
    DiskFolder temp;
    std::vector<TestFile> files;
    // The folder goes in ahead of its files; with "GAME/" the list then runs GAME/,
    // GAME/DISKID.QVD, GAME/GO.BAT and so on.
    if (!c.under.empty()) files.push_back({c.under, ""});
    for (const TestFile& f : DiskFiles) files.push_back({c.under + f.name, f.bytes});
    const std::string image = temp.Path("DISK.IMG");
    ASSERT_TRUE(MakeImage(image, c.size_k, files));
    const std::string before = ReadFileBytes(image);

    Opened o = Open(image);
    ASSERT_EQ(o.disk.kind, DiskKind::Image);
    KeptDrives drives;
    std::string error;
    ASSERT_TRUE(PrepareKeptDrives(o.disk, temp.Path("data"), drives, error)) << error;
    EXPECT_EQ(drives.kind, c.kind);
    if (c.kind == DriveAKind::FloppyImage) {
      EXPECT_EQ(drives.drive_a, drives.folder / "A.IMG");
      EXPECT_EQ(ReadFileBytes(drives.drive_a.string()), before);
    } else {
      // DiskTree has no GAME/ in its names, so drive A: must start at the folder that holds
      // DISKID.QVD.
      EXPECT_EQ(Tree(drives.drive_a), DiskTree);
    }
    EXPECT_EQ(ReadFileBytes(image), before);
  }
}

// A folder of the disk swapped for a link to a folder outside, over and over,
// while copies are made: a copy is either made of the disk's own files or
// refused, and nothing from outside (the key) ever lands in it.
TEST(KeptDrives, AFolderSwappedForALinkDuringTheCopyNeverLetsTheOutsideIn) {
  DiskFolder temp;
  const fs::path disk = temp.Path("DISK");
  WriteFolder(disk, {{"GO.BAT", "GO\r\n"}, {"O/", ""}, {"O/LEVEL.DAT", "level"}});
  WriteFolder(temp.Path("home"), {{".ssh/", ""}, {".ssh/id_rsa", "KEY"}});
  fs::create_directory_symlink(temp.Path("home/.ssh"), disk / "O.LNK");
  Opened o = Open(disk.string());
  // O and its link trade names without pause (one atomic exchange, else
  // four renames): at any moment O may be either.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string dir = (disk / "O").string(), link = (disk / "O.LNK").string(),
                      aside = (disk / "O.DIR").string();
    while (!stop) {
      if (::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
        continue;
      ::rename(dir.c_str(), aside.c_str());
      ::rename(link.c_str(), dir.c_str());
      ::rename(dir.c_str(), link.c_str());
      ::rename(aside.c_str(), dir.c_str());
    }
  });
  int made = 0;
  for (int run = 0; run < 200; ++run) {
    const std::string data = temp.Path("data" + std::to_string(run));
    KeptDrives drives;
    std::string error;
    if (!PrepareKeptDrives(o.disk, data, drives, error)) {
      EXPECT_NE(error.find("changed while it was copied"), std::string::npos) << error;
    } else {
      ++made;
    }
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      EXPECT_NE(entry.path().filename(), "id_rsa") << entry.path();
      if (entry.is_regular_file()) {
        EXPECT_NE(ReadFileBytes(entry.path().string()), "KEY") << entry.path();
      }
    }
    fs::remove_all(data);
  }
  stop = true;
  swapper.join();
  RecordProperty("copies_made", made);
}

// A folder disk or a floppy image held already (a collection's, opened
// beneath its root) is copied through its descriptor: a link put at its
// path since leads the copy nowhere else.
TEST(KeptDrives, ADiskHeldIsCopiedThroughItsDescriptorNotItsPath) {
  DiskFolder temp;
  const fs::path disk = temp.Path("SHELF/DISK");
  WriteFolder(disk, DiskFiles);
  WriteFolder(temp.Path("OUT"), {{"DISKID.QVD", "Outside\r\n"}, {"id_rsa", "secret"}});
  int error = 0;
  const HeldFolder held = HeldFolder::OpenRoot(disk.string(), error);
  ASSERT_TRUE(held.Open());
  fs::rename(disk, temp.Path("SHELF/DISK.OLD"));
  fs::create_directory_symlink(temp.Path("OUT"), disk);
  DosDisk folder;
  folder.path = disk.string();
  folder.folder = &held;
  KeptDrives drives;
  std::string why;
  ASSERT_TRUE(PrepareKeptDrives(folder, temp.Path("data"), drives, why)) << why;
  EXPECT_EQ(Tree(drives.drive_a), DiskTree);
  // The same for an image.
  const std::string image = temp.Path("SHELF/DISK.IMG");
  ASSERT_TRUE(MakeImage(image, 360, {{"DISKID.QVD", "Inside\r\n"}}));
  ASSERT_TRUE(MakeImage(temp.Path("OUT.IMG"), 360, {{"DISKID.QVD", "Outside\r\n"}}));
  const Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(file.get(), 0);
  const std::string inside = ReadFileBytes(image);
  fs::remove(image);
  fs::create_symlink(temp.Path("OUT.IMG"), image);
  DosDisk floppy;
  floppy.path = image;
  floppy.kind = DiskKind::Image;
  floppy.image = FdPath(file.get());
  ASSERT_TRUE(PrepareKeptDrives(floppy, temp.Path("data"), drives, why)) << why;
  EXPECT_EQ(drives.kind, DriveAKind::FloppyImage);
  EXPECT_EQ(ReadFileBytes(drives.drive_a.string()), inside);
}

TEST(KeptDrives, FloppySizesAreTheOnesDosboxMounts) {
  for (std::uintmax_t k : {160, 180, 320, 360, 720, 1200, 1440, 2880}) {
    EXPECT_TRUE(FloppySize(k * 1024)) << k;
  }
  // 1440 * 1024 is 1474560, so the middle two miss it by one byte each way: a size must match
  // exactly. 4096000 is the 4000K of the image test above.
  for (std::uintmax_t bytes : {0ull, 1474559ull, 1474561ull, 4096000ull}) {
    EXPECT_FALSE(FloppySize(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace qvd
