// Reading descriptions from real disks: archives made by zip and 7z with
// FILE_ID.DIZ and DESC.SDI, a folder beside a FILES.BBS, a FAT image; the
// programs found on them; a folder disk's listing beneath its folder.
#include "host/collection/description.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "host/collection/listed_folder.h"
#include "host/disk/disk.h"
#include "host/disk/dos_time.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

using Lines = std::vector<std::string>;

// A disk that fails to open is reported here and comes back null, so each test asserts the pointer
// before using it.
std::unique_ptr<ListedDisk> Opened(const std::string& path) {
  OpenedDisk opened = OpenDisk(path, LinkedArchiveModule);
  EXPECT_TRUE(opened.disk) << path << ": " << opened.error;
  return std::move(opened.disk);
}

// The sources and the archives lie in separate folders, so an archive never packs itself or one
// made earlier in the same test.
struct DescriptionFixture : ::testing::Test {
  DiskFolder files;  // what goes into the archives
  DiskFolder shelf;  // where they lie

  // An archive made by the tool's command line from the files written so far.
  std::string Pack(const std::string& tool, const std::string& name) {
    // The command changes into the source folder and packs ".", which puts the files at the
    // archive's root, where descriptions are looked for. Everything written so far goes in, so a
    // second call packs the same files again.
    const std::string path = shelf.Path(name);
    const std::string command =
        tool == "zip"
            ? "cd " + Quote(files.path().string()) + " && zip -q -r " + Quote(path) + " ."
            : "cd " + Quote(files.path().string()) + " && 7z a -bd -bso0 " + Quote(path) + " .";
    EXPECT_TRUE(RunCommand(command)) << command;
    return path;
  }
};

// Both description files are present and FILE_ID.DIZ must win. Its colour sequences have to be
// gone from the lines, and HARBOURS.DAT must not count as a program. Programs are known by name
// alone, so two bytes are enough for TIDE.EXE.
TEST_F(DescriptionFixture, FileIdDizInZipAnd7z) {
  files.Write("FILE_ID.DIZ",
              "\x1b[1;36mTIDE WATCH v2.1\x1b[0m\r\nTide tables for 400 harbours\r\n"
              "Shareware, $15\r\nRun TIDE.EXE\r\n");
  files.Write("DESC.SDI", "Not this one\r\n");
  files.Write("TIDE.EXE", "MZ");
  files.Write("DATA/HARBOURS.DAT", "x");
  for (const std::string tool : {"zip", "7z"}) {
    auto disk = Opened(Pack(tool, "TIDE." + tool));
    ASSERT_TRUE(disk);
    const DescribedFacts facts = DescribeDisk(*disk);
    EXPECT_EQ(facts.description.from, DizName) << tool;
    EXPECT_EQ(facts.description.lines, (Lines{"TIDE WATCH v2.1", "Tide tables for 400 harbours",
                                              "Shareware, $15", "Run TIDE.EXE"}))
        << tool;
    EXPECT_EQ(facts.programs, Lines{"TIDE.EXE"}) << tool;
    EXPECT_TRUE(facts.Described());
  }
}

// The file is written in lower case but `from` must equal SdiName: it holds the constant that was
// looked for, not the name as stored on the disk.
TEST_F(DescriptionFixture, DescSdiWhenThereIsNoFileIdDiz) {
  files.Write("desc.sdi", "Gold Rush: dig for gold in 1849\r\n");
  files.Write("GOLD.DAT", "x");
  for (const std::string tool : {"zip", "7z"}) {
    auto disk = Opened(Pack(tool, "GOLD." + tool));
    ASSERT_TRUE(disk);
    const DescribedFacts facts = DescribeDisk(*disk);
    EXPECT_EQ(facts.description.from, SdiName) << tool;
    EXPECT_EQ(facts.description.lines, Lines{"Gold Rush: dig for gold in 1849"}) << tool;
    EXPECT_TRUE(facts.programs.empty());
  }
}

TEST_F(DescriptionFixture, FilesBbsBesideTheDisk) {
  files.Write("TEXT.DOC", "words");
  const std::string zip = Pack("zip", "LETTERS.ZIP");
  // The indented line starting with "|" continues the entry above it, so LETTERS.ZIP gets two
  // lines and none of OTHER.ZIP's text.
  shelf.Write("files.bbs",
              "OTHER.ZIP  something else\r\nLETTERS.ZIP  Letter writer\r\n"
              "  | for the home office\r\n");
  auto disk = Opened(zip);
  ASSERT_TRUE(disk);
  // Asked for in lower case to show that the entry is matched whatever the case.
  const DescribedFacts facts =
      DescribeDisk(*disk, FilesBbsDescription(shelf.path(), "letters.zip"));
  EXPECT_EQ(facts.description.from, BbsName);
  EXPECT_EQ(facts.description.lines, (Lines{"Letter writer", "for the home office"}));
  // Two ways to get nothing: a FILES.BBS without a line for the file, then a folder that has no
  // FILES.BBS at all.
  EXPECT_TRUE(FilesBbsDescription(shelf.path(), "NONE.ZIP").lines.empty());
  EXPECT_TRUE(FilesBbsDescription(files.path(), "LETTERS.ZIP").lines.empty());
}

TEST_F(DescriptionFixture, ItsOwnDescriptionComesBeforeFilesBbs) {
  files.Write("FILE_ID.DIZ", "Own words\r\n");
  auto disk = Opened(Pack("zip", "OWN.ZIP"));
  ASSERT_TRUE(disk);
  const Description beside{{"Beside"}, BbsName, {}};
  EXPECT_EQ(DescribeDisk(*disk, beside).description.lines, Lines{"Own words"});
}

TEST_F(DescriptionFixture, ProgramsAnywhereMakeADescribedDisk) {
  files.Write("README.TXT", "hello");
  files.Write("BIN/deep/GAME.COM", "\xcd\x20");
  files.Write("RUN.BAT", "GAME\r\n");
  auto disk = Opened(Pack("zip", "GAME.ZIP"));
  ASSERT_TRUE(disk);
  DescribedFacts facts = DescribeDisk(*disk);
  // The walk gives a folder's own programs first, so RUN.BAT comes before BIN\deep\GAME.COM.
  // Sorting makes the check independent of that order and puts "B" before "R".
  std::sort(facts.programs.begin(), facts.programs.end());
  EXPECT_EQ(facts.programs, (Lines{"BIN\\deep\\GAME.COM", "RUN.BAT"}));
  EXPECT_TRUE(facts.description.lines.empty());
  EXPECT_TRUE(facts.Described());
}

// The FILE_ID.DIZ exists, but line breaks and an escape sequence leave no lines. With no DESC.SDI,
// nothing passed as `beside` and no program name, both halves of Described() are false.
TEST_F(DescriptionFixture, NeitherDescriptionNorProgram) {
  files.Write("NOTES.TXT", "hello");
  files.Write("FILE_ID.DIZ", "\r\n\x1b[0m\r\n");  // nothing but blank lines
  auto disk = Opened(Pack("zip", "NOTES.ZIP"));
  ASSERT_TRUE(disk);
  EXPECT_FALSE(DescribeDisk(*disk).Described());
}

TEST_F(DescriptionFixture, AnImageKeepsItsDatesAndPrograms) {
  const std::string image = shelf.Path("DISK.IMG");
  ASSERT_TRUE(MakeImage(image, 360, {{"FILE_ID.DIZ", "Image disk\r\n"}, {"GO.BAT", "@echo\r\n"}}));
  auto disk = Opened(image);
  ASSERT_TRUE(disk);
  const DescribedFacts facts = DescribeDisk(*disk);
  EXPECT_EQ(facts.description.lines, Lines{"Image disk"});
  EXPECT_EQ(facts.programs, Lines{"GO.BAT"});
  std::vector<DiskEntry> root;
  ASSERT_EQ(disk->List("", root), IoOk);
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root[0].dos_time, 0u);  // mcopy stamps what it copies
}

// A folder disk must not lead out of its folder. The link to README.TXT stays inside and is
// listed; the links to a file and a folder outside are left out, and so is the pipe, which is
// neither file nor folder.
TEST(ListedFolder, ListsBeneathItsFolderOnly) {
  DiskFolder outside;
  outside.Write("SECRET.TXT", "no");
  DiskFolder disk;
  disk.Write("README.TXT", "hello");
  disk.Write("Sub/INNER.COM", "\xcd\x20");
  ASSERT_EQ(::symlink("README.TXT", disk.Path("INSIDE.LNK").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Path("SECRET.TXT").c_str(), disk.Path("OUT.LNK").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), disk.Path("OUTDIR").c_str()), 0);
  ASSERT_EQ(::mkfifo(disk.Path("PIPE").c_str(), 0600), 0);
  const auto when = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(disk.Path("README.TXT"), when);

  ListedFolder folder(disk.path());
  std::vector<DiskEntry> root;
  // A lone backslash names the root here, as the empty string does in the walk of FindDosPrograms.
  ASSERT_EQ(folder.List("\\", root), IoOk);
  std::vector<std::string> names;
  for (const DiskEntry& e : root) names.push_back(e.name + (e.folder ? "/" : ""));
  // A host folder is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"INSIDE.LNK", "README.TXT", "Sub/"}));
  for (const DiskEntry& e : root) {
    if (e.name == "README.TXT") {
      EXPECT_EQ(e.size, 5u);
      EXPECT_NE(e.dos_time, 0u);
    }
  }
  std::vector<DiskEntry> sub;
  ASSERT_EQ(folder.List("SUB", sub), IoOk);  // found as DOS finds it
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].name, "INNER.COM");
  // The link is there on the host, yet asking for it by name gives the same error as a folder that
  // does not exist.
  EXPECT_EQ(folder.List("OUTDIR", sub), DosPathNotFound);
  EXPECT_EQ(folder.List("NOWHERE", sub), DosPathNotFound);
  // The path carries the name as listed, "Sub", and the walk finds nothing through OUTDIR because
  // the listing never shows it.
  EXPECT_EQ(FindDosPrograms(folder), Lines{"Sub\\INNER.COM"});
}

TEST(DosTimeText, AsDirShowsIt) {
  // The date is in the high 16 bits: years since 1980 from bit 9, the month from bit 5, then the
  // day. Here that is 14, 3 and 7. The low 16 bits hold the hour from bit 11 and the minute from
  // bit 5, here 13 and 5.
  const uint32_t stamp = (uint32_t{(1994 - 1980) << 9 | 3 << 5 | 7} << 16) | (13u << 11 | 5u << 5);
  EXPECT_EQ(DosDateText(stamp), "03-07-94");
  EXPECT_EQ(DosClockText(stamp), "13:05");
  // A zero stamp means no date, so the text is empty rather than a day in 1980.
  EXPECT_EQ(DosDateText(0), "");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The time zone is set to UTC first because a DOS stamp holds local time: in a zone west of
  // Greenwich this moment still falls on 12-31-99.
  EXPECT_EQ(DosDateText(DosTime(946684800)), "01-01-00");  // 2000-01-01 00:00 UTC
  EXPECT_EQ(DosTime(0), 0u);                               // 1970: before DOS
}

}  // namespace
}  // namespace qvd
