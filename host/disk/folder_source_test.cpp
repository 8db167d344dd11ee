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

TEST(DosNames, UnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  DiskFolder disk;
  disk.Write("LOCKED.TXT", "x");
  std::filesystem::permissions(disk.path() / "LOCKED.TXT", std::filesystem::perms::none);
  int fd = -1;
  EXPECT_EQ(DosOpenRead(disk.path(), "LOCKED.TXT", fd), 5);
}

}  // namespace
}  // namespace qvd
