// DOS names on a host folder, and its files read through the DOS calls.
#include "host/disk/folder_source.h"

#include <gtest/gtest.h>

#include "disk_folder.h"

namespace qvd {
namespace {

TEST(DosNames, MatchAsDosDoes) {
  DiskFolder disk;
  disk.Write("diskid.qvd", "x");
  disk.Write("Docs/Readme.Txt", "x");
  disk.Write("README.TXT", "x");
  disk.Write("readme.txt", "y");
  struct Case {
    const char* dos_name;
    int code;
    const char* found;  // relative to the disk, when found
  } cases[] = {
      {"DISKID.QVD", 0, "diskid.qvd"},
      {"DiskId.Qvd", 0, "diskid.qvd"},
      {"DOCS\\README.TXT", 0, "Docs/Readme.Txt"},
      {"docs/readme.txt", 0, "Docs/Readme.Txt"},
      {"readme.txt", 0, "readme.txt"},  // an exact match wins over another case
      {"README.TXT", 0, "README.TXT"},
      {"MISSING.TXT", 2, nullptr},
      {"", 2, nullptr},
      {"NOWHERE\\README.TXT", 3, nullptr},
      {"DISKID.QVD\\X", 3, nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::path found;
    EXPECT_EQ(DosResolve(disk.path(), c.dos_name, found), c.code) << c.dos_name;
    if (c.found) {
      EXPECT_EQ(found, disk.path() / c.found) << c.dos_name;
    }
  }
}

TEST(FolderSource, ReadsTheFileADosNameMeans) {
  DiskFolder disk;
  disk.Write("Docs/Readme.Txt", "hello, disk");
  std::filesystem::create_directory(disk.path() / "SUB");
  FolderSource source(disk.path());
  int handle = -1;
  ASSERT_EQ(source.Open("DOCS\\README.TXT", handle), 0);
  uint8_t buffer[8];
  std::size_t got = 0;
  std::string read;
  do {
    ASSERT_EQ(source.Read(handle, buffer, sizeof buffer, got), 0);
    read.append(reinterpret_cast<const char*>(buffer), got);
  } while (got > 0);
  EXPECT_EQ(read, "hello, disk");
  EXPECT_EQ(source.Close(handle), 0);
  EXPECT_EQ(source.Read(handle, buffer, sizeof buffer, got), 103);  // closed
  EXPECT_EQ(source.Close(handle), 103);
  EXPECT_EQ(source.Open("SUB", handle), 5);  // a folder is no file
  EXPECT_EQ(source.Open("NONE.TXT", handle), 2);
}

}  // namespace
}  // namespace qvd
