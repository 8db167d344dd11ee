// Described disks found by the walk of a collection: archives made by zip and
// 7z with FILE_ID.DIZ and DESC.SDI, a FILES.BBS beside them and one inside an
// ISO, folders with a description or programs, and what stays no disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "host/collection/collection_cache.h"
#include "host/collection/collection_scan.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// Packs the files into an archive at `path` with the tool's command line.
void Pack(const std::string& tool, const std::string& path, const std::vector<TestFile>& files) {
  DiskFolder make;
  for (const TestFile& f : files) make.Write(f.name, f.bytes);
  fs::create_directories(fs::path(path).parent_path());
  const std::string in = "cd " + Quote(make.path().string()) + " && ";
  const std::string command = tool == "zip" ? in + "zip -q -r " + Quote(path) + " ."
                              : tool == "7z"
                                  ? in + "7z a -bd -bso0 " + Quote(path) + " ."
                                  : in + "xorriso -as mkisofs -quiet -o " + Quote(path) + " .";
  ASSERT_TRUE(RunCommand(command)) << command;
}

// One line a disk: place, "described" or its kind, and its description and
// programs (a line feed between lines shown as "|"), or "!" and the reason.
std::vector<std::string> Lines(const CollectionIndex& index) {
  std::vector<std::string> lines;
  for (const FileRecord& r : index.files) {
    for (const CollectionDisk& d : r.disks) {
      std::string line = std::string(d.place()) + " ";
      if (!d.Readable()) {
        line += "!" + std::string(d.problem());
      } else if (d.described()) {
        std::string text = std::string(d.description()) + " / " + std::string(d.programs());
        std::replace(text.begin(), text.end(), '\n', '|');
        line += "described " + text;
      } else {
        line += std::string(KindName(d.kind())) + " " + std::string(d.field(Heading1Field));
      }
      lines.push_back(line);
    }
  }
  return lines;
}

CollectionIndex Scan(const std::string& root, const CollectionIndex* earlier = nullptr) {
  CollectionIndex index, copy;
  if (earlier != nullptr) copy = *earlier;
  std::string error;
  ScanOptions options;
  options.archive_module = LinkedArchiveModule;
  options.earlier = earlier != nullptr ? &copy : nullptr;
  EXPECT_TRUE(ScanCollection(root, options, index, error)) << error;
  return index;
}

struct DescribedScan : ::testing::Test {
  DiskFolder shelf;
  void SetUp() override {
    const std::string diz = "\x1b[1;33mTIDE WATCH v2.1\x1b[0m\r\nTide tables\r\nShareware $15\r\n";
    Pack("zip", shelf.Path("GAMES/TIDE.ZIP"),
         {{"FILE_ID.DIZ", diz}, {"DESC.SDI", "Not this\r\n"}, {"TIDE.EXE", "MZ"}});
    Pack("7z", shelf.Path("GAMES/CHESS.7Z"),
         {{"DESC.SDI", "Chess in 3D\r\n"}, {"BIN/CHESS.COM", "\xB4"}});
    // FILES.BBS beside, any case; its own FILE_ID.DIZ comes first.
    Pack("zip", shelf.Path("UTIL/LETTERS.ZIP"), {{"LETTERS.EXE", "MZ"}});
    Pack("zip", shelf.Path("UTIL/OWN.ZIP"), {{"FILE_ID.DIZ", "Own words\r\n"}});
    Pack("zip", shelf.Path("UTIL/NOTES.ZIP"), {{"NOTES.TXT", "just notes\r\n"}});
    Pack("zip", shelf.Path("UTIL/PLAIN.ZIP"), {{"PLAIN.TXT", "nothing to run\r\n"}});
    shelf.Write("UTIL/files.bbs",
                "LETTERS.ZIP  Letter writer\r\n  | for DOS 3.3\r\nOWN.ZIP  Not these words\r\n"
                "NOTES.ZIP    Notes kept\r\n");
    // Folders: a FILE_ID.DIZ, or programs and nothing like a disk.
    shelf.Write("GAMES/MAZE/FILE_ID.DIZ", "Maze\r\n");
    shelf.Write("GAMES/MAZE/MAZE.DAT", "x");
    shelf.Write("GAMES/RUN/RUN.BAT", "@echo off\r\n");
    shelf.Write("GAMES/RUN/SUB/MORE.EXE", "MZ");
  }
};

TEST_F(DescribedScan, DescriptionsFromTheirFilesInOrderAndPrograms) {
  EXPECT_EQ(Lines(Scan(shelf.path().string())),
            (std::vector<std::string>{
                "GAMES\\CHESS.7Z described Chess in 3D / BIN\\CHESS.COM",
                "GAMES\\MAZE described Maze / ",
                "GAMES\\RUN described  / RUN.BAT|SUB\\MORE.EXE",
                "GAMES\\TIDE.ZIP described TIDE WATCH v2.1|Tide tables|Shareware $15 / TIDE.EXE",
                "UTIL\\LETTERS.ZIP described Letter writer|for DOS 3.3 / LETTERS.EXE",
                "UTIL\\NOTES.ZIP described Notes kept / ",
                "UTIL\\OWN.ZIP described Own words / ",
                "UTIL\\PLAIN.ZIP !no DISKID.QVD",
            }));
}

// A folder of ZIPs with an installer beside them is looked into, not one disk.
TEST_F(DescribedScan, AFolderOfArchivesWithAProgramIsLookedInto) {
  shelf.Write("UTIL/INSTALL.EXE", "MZ");
  const std::vector<std::string> lines = Lines(Scan(shelf.path().string()));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("UTIL\\"); }),
            4);
}

// On a CD-ROM: the FILES.BBS of the ISO's folder describes its ZIPs, a
// folder with its own FILE_ID.DIZ is a disk, and a menu disk stays one.
TEST_F(DescribedScan, InsideAnIso) {
  DiskFolder make;
  Pack("zip", make.Path("cd/GAMES/TIDE.ZIP"), {{"TIDE.EXE", "MZ"}});
  make.Write("cd/GAMES/FILES.BBS", "TIDE.ZIP Tide tables\r\n");
  make.Write("cd/UTIL/EDIT/FILE_ID.DIZ", "Editor\r\n");
  make.Write("cd/UTIL/EDIT/EDIT.COM", "\xB4");
  make.Write("cd/MENU/DISKID.QVD", "Menu disk\r\n2\r\n3\r\nNONE\r\nGO\r\nNONE\r\n");
  DiskFolder out;
  const std::string iso = out.Path("CD.ISO");
  ASSERT_TRUE(
      RunCommand("xorriso -as mkisofs -quiet -o " + Quote(iso) + " " + Quote(make.Path("cd"))));
  EXPECT_EQ(Lines(Scan(iso)), (std::vector<std::string>{
                                  "GAMES\\TIDE.ZIP described Tide tables / TIDE.EXE",
                                  "MENU folder Menu disk",
                                  "UTIL\\EDIT described Editor / EDIT.COM",
                              }));
}

// A described disk alone, given as the collection: the collection itself.
TEST_F(DescribedScan, OneDescribedDiskAlone) {
  for (const std::string path : {"GAMES/TIDE.ZIP", "GAMES/CHESS.7Z", "GAMES/MAZE", "GAMES/RUN"}) {
    const std::vector<std::string> lines = Lines(Scan(shelf.Path(path)));
    ASSERT_EQ(lines.size(), 1u) << path;
    // The disk itself, not a folder of it that holds programs too.
    EXPECT_TRUE(lines[0].starts_with(fs::path(path).filename().string() + " described "))
        << lines[0];
  }
  // The FILES.BBS beside it describes it too.
  EXPECT_EQ(
      Lines(Scan(shelf.Path("UTIL/LETTERS.ZIP"))),
      std::vector<std::string>{"LETTERS.ZIP described Letter writer|for DOS 3.3 / LETTERS.EXE"});
  EXPECT_EQ(Lines(Scan(shelf.Path("UTIL/PLAIN.ZIP"))),
            std::vector<std::string>{"PLAIN.ZIP !no DISKID.QVD"});
}

// The cache keeps what makes a described disk; a folder's edited FILE_ID.DIZ
// is read again.
TEST_F(DescribedScan, TheCacheKeepsDescribedDisks) {
  DiskFolder cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  const CollectionIndex first = Scan(shelf.path().string());
  SaveCollectionIndex(shelf.path().string(), first);
  CollectionIndex loaded;
  ASSERT_TRUE(LoadCollectionIndex(shelf.path().string(), loaded));
  EXPECT_EQ(Lines(loaded), Lines(first));
  shelf.Write("GAMES/MAZE/FILE_ID.DIZ", "Maze, the second edition\r\n");
  std::vector<std::string> again = Lines(Scan(shelf.path().string(), &loaded));
  EXPECT_EQ(again[1], "GAMES\\MAZE described Maze, the second edition / ");
  // An edited FILES.BBS: the files it describes are read again.
  const CollectionIndex second = Scan(shelf.path().string());
  shelf.Write("UTIL/files.bbs", "LETTERS.ZIP  Letters, the new words\r\n");
  fs::last_write_time(shelf.Path("UTIL/files.bbs"),
                      fs::last_write_time(shelf.Path("UTIL/files.bbs")) + std::chrono::seconds(5));
  again = Lines(Scan(shelf.path().string(), &second));
  EXPECT_EQ(again[4], "UTIL\\LETTERS.ZIP described Letters, the new words / LETTERS.EXE");
  EXPECT_EQ(again[5], "UTIL\\NOTES.ZIP !no DISKID.QVD");
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace qvd
