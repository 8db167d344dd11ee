// Tests of classifying a path: disks, collections and neither, in folders
// and in archives made by zip, 7z, bsdtar and xorriso, and addresses of
// disks inside archives.
#include "host/collection/path_class.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

const char* KindText(PathKind kind) {
  switch (kind) {
    case PathKind::Neither: return "neither";
    case PathKind::Disk: return "disk";
    case PathKind::DescribedDisk: return "described";
    case PathKind::Collection: return "collection";
  }
  return "?";
}

void WriteDiskFolder(const std::string& dir, const std::string& name) {
  fs::create_directories(dir);
  WriteFileBytes(dir + "/DISKID.QVD",
                 "Disk " + name + "\r\nTwo\r\nThree\r\nNONE\r\nGO\r\nNONE\r\n");
}

// Runs `tool` in `dir` (a shell command that makes an archive from "." there).
void Pack(const std::string& dir, const std::string& tool) {
  ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && " + tool + " >/dev/null 2>&1")) << tool;
}

class PathClassTest : public ::testing::Test {
 protected:
  std::string Kind(const std::string& name) {
    const PathClass c = ClassifyPath(temp.Path(name), LinkedArchiveModule);
    return KindText(c.kind);
  }
  // The first heading of the disk `name` is, read through its opened disk.
  std::string Heading(const std::string& name) {
    PathClass c = ClassifyPath(temp.Path(name), LinkedArchiveModule);
    if (c.kind != PathKind::Disk) return std::string("not a disk: ") + c.error;
    std::unique_ptr<DiskSource> disk = TakeSource(c.disk);
    std::string bytes;
    if (!disk || ReadWhole(*disk, "DISKID.QVD", 4096, bytes) != IoOk) return "unreadable";
    return bytes.substr(0, bytes.find('\r'));
  }
  DiskFolder temp;
};

TEST_F(PathClassTest, FoldersAndArchivesAreDisksCollectionsOrNeither) {
  WriteDiskFolder(temp.Path("ROOT"), "ROOT");
  WriteDiskFolder(temp.Path("WRAPPED/INNER"), "INNER");
  // A disk folder with another disk beside it: a collection of two.
  WriteDiskFolder(temp.Path("C/ONE"), "ONE");
  WriteDiskFolder(temp.Path("make/TWO"), "TWO");
  Pack(temp.Path("make/TWO"), "zip -q -r " + Quote(temp.Path("C/TWO.ZIP")) + " .");
  // One disk folder with a description beside it, zipped: one disk.
  WriteDiskFolder(temp.Path("described/GAME"), "GAME");
  WriteFileBytes(temp.Path("described/FILE_ID.DIZ"), "A game\r\n");
  Pack(temp.Path("described"), "zip -q -r " + Quote(temp.Path("DESCRIBED.ZIP")) + " .");
  Pack(temp.Path("described"), "7z a " + Quote(temp.Path("DESCRIBED.7Z")));
  Pack(temp.Path("described"), "bsdtar -czf " + Quote(temp.Path("DESCRIBED.TGZ")) + " .");
  // A disk folder and a disk ZIP beside it, in each kind of archive.
  WriteDiskFolder(temp.Path("pair/GAME"), "GAME");
  fs::copy_file(temp.Path("C/TWO.ZIP"), temp.Path("pair/TWO.ZIP"));
  Pack(temp.Path("pair"), "zip -q -r " + Quote(temp.Path("PAIR.ZIP")) + " .");
  Pack(temp.Path("pair"), "bsdtar -cf " + Quote(temp.Path("PAIR.TAR")) + " .");
  Pack(temp.Path("pair"),
       "xorriso -as mkisofs -quiet -R -J -o " + Quote(temp.Path("PAIR.ISO")) + " .");
  fs::create_directories(temp.Path("EMPTY"));
  WriteFileBytes(temp.Path("notes.txt"), "nothing here\n");
  WriteFileBytes(temp.Path("empty.zip"), "");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ROOT", "disk"},           {"WRAPPED", "disk"},        {"C", "collection"},
      {"C/TWO.ZIP", "disk"},      {"DESCRIBED.ZIP", "disk"},  {"DESCRIBED.7Z", "disk"},
      {"DESCRIBED.TGZ", "disk"},  {"PAIR.ZIP", "collection"}, {"PAIR.TAR", "collection"},
      {"PAIR.ISO", "collection"}, {"EMPTY", "collection"},    {"notes.txt", "neither"},
      {"empty.zip", "neither"},   {"MISSING", "neither"},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(Kind(name), kind) << name;
  EXPECT_EQ(Heading("WRAPPED"), "Disk INNER");
  EXPECT_EQ(Heading("DESCRIBED.7Z"), "Disk GAME");
}

// A disk inside archives has one address, parts joined by "/", through
// folders and archives alike; nothing in it leads out of the archives.
TEST_F(PathClassTest, AnAddressOpensTheDiskInsideItsArchives) {
  WriteDiskFolder(temp.Path("game"), "GAME");
  fs::create_directories(temp.Path("pack"));
  Pack(temp.Path("game"), "zip -q -r " + Quote(temp.Path("pack/GAME.ZIP")) + " .");
  WriteDiskFolder(temp.Path("pack/SOLO"), "SOLO");
  fs::create_directories(temp.Path("sets"));
  Pack(temp.Path("pack"), "zip -q -r " + Quote(temp.Path("sets/PACK1.ZIP")) + " .");
  Pack(temp.Path("sets"), "zip -q -r " + Quote(temp.Path("SETS.ZIP")) + " .");
  fs::create_directories(temp.Path("cd/GAMES"));
  fs::copy_file(temp.Path("pack/GAME.ZIP"), temp.Path("cd/GAMES/ASTEROID.ZIP"));
  fs::copy_file(temp.Path("pack/GAME.ZIP"), temp.Path("cd/GAMES/OTHER.ZIP"));
  fs::create_symlink("/etc", temp.Path("cd/GAMES/ETC"));
  Pack(temp.Path("cd"),
       "xorriso -as mkisofs -quiet -R -J -o " + Quote(temp.Path("COLL.ISO")) + " .");
  EXPECT_EQ(Heading("SETS.ZIP/PACK1.ZIP/GAME.ZIP"), "Disk GAME");
  EXPECT_EQ(Heading("SETS.ZIP/PACK1.ZIP/SOLO"), "Disk SOLO");
  EXPECT_EQ(Heading("COLL.ISO/GAMES/ASTEROID.ZIP"), "Disk GAME");
  EXPECT_EQ(Heading("COLL.ISO//GAMES/asteroid.zip"), "Disk GAME");
  EXPECT_EQ(Kind("SETS.ZIP/PACK1.ZIP"), "collection");
  EXPECT_EQ(Kind("COLL.ISO/GAMES"), "collection");
  for (const char* out : {"SETS.ZIP/PACK1.ZIP/../../notes", "COLL.ISO/GAMES/../..",
                          "COLL.ISO/./GAMES/ASTEROID.ZIP", "COLL.ISO/GAMES/ETC/passwd",
                          "COLL.ISO/GAMES/NONE.ZIP", "SETS.ZIP/PACK1.ZIP/GAME.ZIP/DISKID.QVD"}) {
    EXPECT_EQ(Kind(out), "neither") << out;
  }
}

}  // namespace
}  // namespace qvd
