// A folder disk's listing, for the file view and the walk for programs, while
// a folder of it is swapped for a link to a folder outside, over and over:
// nothing from outside is ever listed, found or read.
#include "host/collection/listed_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "disk_folder.h"
#include "host/collection/description.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

TEST(ListedFolder, AFolderSwappedForALinkNeverLetsTheOutsideIn) {
  DiskFolder disk, outside;
  disk.Write("GO.BAT", "GO\r\n");
  disk.Write("O/LEVEL.DAT", "level");
  disk.Write("O/PLAY.EXE", "MZ");
  outside.Write("EVIL.EXE", "MZ");
  outside.Write("LEVEL.DAT", "SECRET");
  fs::create_directory_symlink(outside.path(), disk.Path("O.LNK"));
  // O and its link trade names without pause: at any moment O may be either.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string dir = disk.Path("O"), link = disk.Path("O.LNK");
    while (!stop) ::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  ListedFolder listed(disk.path());
  int listed_inside = 0;
  for (int run = 0; run < 300; ++run) {
    std::vector<DiskEntry> entries;
    if (listed.List("O", entries) == 0) {
      ++listed_inside;
      for (const DiskEntry& e : entries) EXPECT_NE(e.name, "EVIL.EXE");
    }
    for (const std::string& program : FindDosPrograms(listed))
      EXPECT_EQ(program.find("EVIL"), std::string::npos) << program;
    std::string bytes;
    if (ReadDiskFile(listed, "O\\LEVEL.DAT", 64, bytes) == 0) {
      EXPECT_EQ(bytes, "level");
    }
  }
  stop = true;
  swapper.join();
  RecordProperty("listed_inside", listed_inside);
}

}  // namespace
}  // namespace qvd
