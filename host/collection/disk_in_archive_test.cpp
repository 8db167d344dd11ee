// Tests of disks inside an archive, each held in anonymous memory: disks
// open at once each read their own bytes, also when the memory of one
// closed is taken for the next.
#include "host/collection/disk_in_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

TEST(DiskInArchiveTest, DisksOpenTogetherAndAfterOneAnotherReadTheirOwn) {
  DiskFolder temp;
  const std::string make = temp.Path("make");
  std::filesystem::create_directories(make);
  std::string zips;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
    // Each pass overwrites the same DISKID.QVD and zips it under its own letter. The first line
    // tells the disks apart, and the growing amount of text (3000 for A, 5500 for F) varies what
    // is written into reused memory.
    WriteFileBytes(make + "/DISKID.QVD", std::string("Disk ") + name + "\r\n" +
                                             SampleText(3000 + 500 * (name[0] - 'A'), 3));
    ASSERT_TRUE(RunCommand("cd " + Quote(make) + " && zip -q " + name + ".ZIP DISKID.QVD"));
    zips += std::string(" ") + name + ".ZIP";
  }
  const std::string outer = temp.Path("sets.zip");
  // The inner ZIPs are stored without compression, as `-0` asks.
  ASSERT_TRUE(RunCommand("cd " + Quote(make) + " && zip -q -0 " + Quote(outer) + zips));
  std::string error;
  const QvdArchiveModule* module = LinkedArchiveModule(error);
  ASSERT_NE(module, nullptr) << error;
  std::unique_ptr<ListedDisk> archive = OpenModuleArchive(*module, outer, error);
  ASSERT_TRUE(archive) << error;

  // The outer archive is captured by reference and has to stay open while entries are read from
  // it.
  auto open = [&](const std::string& name) {
    std::string reason;
    DiskKind kind = DiskKind::None;
    auto disk = OpenEntryDisk(*archive, name + ".ZIP", EntrySize(*archive, name + ".ZIP"),
                              LinkedArchiveModule, reason, kind);
    EXPECT_TRUE(disk) << name << ": " << reason;
    return disk;
  };
  auto heading = [](ListedDisk& disk) {
    std::string bytes;
    EXPECT_EQ(ReadWhole(disk, "DISKID.QVD", 4096, bytes), IoOk);
    return bytes.substr(0, bytes.find('\r'));
  };
  auto a = open("A");
  auto b = open("B");
  ASSERT_TRUE(a && b);
  b.reset();  // its memory is the next disk's
  // C can take what B gave back, but D is opened while A and C still hold theirs, so it must get
  // memory of its own.
  auto c = open("C");
  auto d = open("D");
  ASSERT_TRUE(c && d);
  EXPECT_EQ(heading(*c), "Disk C");
  EXPECT_EQ(heading(*d), "Disk D");
  c.reset();
  d.reset();
  // Each disk closes at the end of its pass and frees its memory for the next. B comes after F
  // although its text is shorter, so nothing left over from F may show.
  for (const char* name : {"E", "F", "B"}) {
    auto disk = open(name);
    ASSERT_TRUE(disk);
    EXPECT_EQ(heading(*disk), std::string("Disk ") + name);
  }
  // A has stayed open throughout, so its memory must not have been handed to another disk.
  EXPECT_EQ(heading(*a), "Disk A");
}

}  // namespace
}  // namespace qvd
