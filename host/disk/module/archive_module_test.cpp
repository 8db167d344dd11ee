// Tests of the archive module as the program loads it: the built
// qvdmenu-archive.so, its version check and its table of C calls.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "common/io_errors.h"
#include "host/disk/archive_module_client.h"
#include "test_disks.h"

namespace qvd {
namespace {

// Loads the built shared library with dlopen and uses it only through the table its entry point
// returns. A version one higher must yield no table; the right one is used to list a freshly
// written ZIP, read a file from it and provoke the errors. The library is never unloaded here, so
// the table and its functions stay valid after the helper returns.
const QvdArchiveModule* LoadBuiltModule(uint32_t version) {
  void* handle = dlopen(QVD_ARCHIVE_MODULE, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  if (handle == nullptr) return nullptr;
  auto entry = reinterpret_cast<QvdArchiveModuleEntry>(dlsym(handle, QVD_ARCHIVE_MODULE_ENTRY));
  EXPECT_NE(entry, nullptr);
  return entry != nullptr ? entry(version) : nullptr;
}

TEST(ArchiveModuleTest, OtherVersionGetsNoTable) {
  EXPECT_EQ(LoadBuiltModule(QVD_ARCHIVE_MODULE_VERSION + 1), nullptr);
}

TEST(ArchiveModuleTest, LoadedModuleListsAndReadsAnArchive) {
  const QvdArchiveModule* module = LoadBuiltModule(QVD_ARCHIVE_MODULE_VERSION);
  ASSERT_NE(module, nullptr);
  DiskFolder temp;
  const std::string zip = temp.Path("disk.zip");
  const std::string readme = SampleText(150000, 3);
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::Zip,
                           {{"DISKID.QVD", "x\r\n"}, {"DOCS/", ""}, {"DOCS/README.TXT", readme}}));
  std::string error;
  std::unique_ptr<ListedDisk> disk = OpenModuleArchive(*module, zip, error);
  ASSERT_TRUE(disk) << error;

  std::vector<DiskEntry> entries;
  ASSERT_EQ(disk->List("", entries), IoOk);
  // Only the two names at the root count: DOCS/README.TXT lies a level deeper and must not show up
  // here.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "DISKID.QVD");
  EXPECT_FALSE(entries[0].folder);
  EXPECT_EQ(entries[0].size, 3u);
  EXPECT_EQ(entries[1].name, "DOCS");
  EXPECT_TRUE(entries[1].folder);
  EXPECT_EQ(disk->List("NOWHERE", entries), DosPathNotFound);

  std::string read;
  EXPECT_EQ(ReadWhole(*disk, "docs\\readme.txt", 4096, read), IoOk);
  EXPECT_EQ(read, readme);
  EXPECT_EQ(ReadWhole(*disk, "DOCS\\MISSING.TXT", 4096, read), DosFileNotFound);
  EXPECT_EQ(ReadWhole(*disk, "NOWHERE\\README.TXT", 4096, read), DosPathNotFound);
  // Nothing is open under this number, so the close must be refused.
  EXPECT_EQ(disk->Close(5), RtFileNotOpen);

  const std::string text = temp.Path("plain.txt");
  WriteFileBytes(text, "just some text\r\n");
  EXPECT_FALSE(OpenModuleArchive(*module, text, error));
  // The text is set while the archive is being listed and has to come through the C error buffer
  // unchanged.
  EXPECT_EQ(error, "not an archive");
}

}  // namespace
}  // namespace qvd
