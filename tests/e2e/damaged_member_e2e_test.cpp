// A byte changed in one file's data of an archive whose directory is whole,
// with the real binary: --check gives the one damaged-archive finding of an
// archive that is refused, naming the file and the fault; --list's row says
// damaged archive when DISKID.QVD is the file, and the browser's too. An
// intact copy beside it reads as ever.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "disk_folder.h"
#include "member_bytes.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

constexpr int NoInput = 66;  // as for an archive cut short

// The part of `out` from the line that names `name` to the line's end, or
// (`report`) to the blank line after it.
std::string Said(const std::string& out, const std::string& name, bool report) {
  const std::size_t at = out.find(name);
  if (at == std::string::npos) return "";
  std::string said = out.substr(at, out.find(report ? "\n\n" : "\n", at) - at);
  while (said.ends_with('\n')) said.pop_back();
  return said;
}

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

class DamagedMemberEndToEnd : public testing::TestWithParam<MemberCase> {
 protected:
  void SetUp() override {
    const ArchiveKind& kind = *GetParam().kind;
    shelf = temp.Path("SHELF");
    const std::string files = temp.Path("files");
    fs::create_directories(shelf);
    fs::create_directories(files);
    WriteFileBytes(files + "/DISKID.QVD",
                   "Disk 1\r\nA test\r\nShareware\r\nREADME.TXT\r\nGO\r\nNONE\r\n");
    WriteFileBytes(files + "/README.TXT", SampleText(20000, 9));
    good = shelf + "/GOOD." + kind.ending;
    bad = shelf + "/BAD." + kind.ending;
    ASSERT_TRUE(MakeKindArchive(kind, files, good)) << kind.command;
    ASSERT_TRUE(DamageMember(kind, good, GetParam().member, bad));
  }

  // The program's output (both streams) and exit status.
  std::pair<std::string, int> Run(const std::string& arguments) {
    const std::string out = temp.Path("run.out");
    const std::string command = "XDG_CACHE_HOME=" + Quote(cache.path().string()) +
                                " XDG_DATA_HOME=" + Quote(cache.path().string()) + " " +
                                Quote(ProgramUnderTest()) + " " + arguments + " >" + Quote(out) +
                                " 2>&1";
    const int status = std::system(command.c_str());
    return {ReadFileBytes(out), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

  // What the damage is said as: the archive's, or the file's in it.
  std::string Damaged() const {
    return GetParam().kind->check == MemberCheck::Opened
               ? "damaged archive ("
               : "damaged archive (" + GetParam().member + ": ";
  }

  DiskFolder temp, cache;
  std::string shelf, good, bad;
};

TEST_P(DamagedMemberEndToEnd, CheckGivesOneDamagedArchiveFinding) {
  const bool checked = GetParam().kind->check != MemberCheck::None;
  // Alone, and among the disks of the shelf.
  for (const std::string& arguments : {"--check " + Quote(bad), "--check " + Quote(shelf)}) {
    SCOPED_TRACE(arguments);
    const auto [out, status] = Run(arguments);
    const std::string report = Said(out, "BAD.", true);
    if (!checked) {
      EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
      EXPECT_NE(status, NoInput) << out;
      continue;
    }
    EXPECT_EQ(status, NoInput) << out;
    EXPECT_NE(report.find("1 error, 0 warnings, 0 notes"), std::string::npos) << out;
    EXPECT_NE(report.find("the disk cannot be opened: "), std::string::npos) << out;
    EXPECT_NE(report.find(Damaged()), std::string::npos) << out;
    EXPECT_EQ(Lines(report), 2u) << out;
    EXPECT_EQ(out.find("Runtime error"), std::string::npos) << out;
    EXPECT_EQ(Said(out, "GOOD.", true).find("damaged"), std::string::npos) << out;
  }
}

TEST_P(DamagedMemberEndToEnd, ListSaysDamagedArchiveWhenDiskIdIsTheFile) {
  const ArchiveKind& kind = *GetParam().kind;
  const bool listed_damaged =
      kind.check == MemberCheck::Opened ||
      (kind.check == MemberCheck::Read && GetParam().member == "DISKID.QVD");
  // Twice: the second from the index the first saved.
  const auto first = Run("--list " + Quote(shelf));
  EXPECT_EQ(Run("--list " + Quote(shelf)), first);
  const auto& [out, status] = first;
  EXPECT_EQ(status, 0) << out;
  const std::string row = Said(out, "BAD.", false);
  if (listed_damaged) {
    EXPECT_NE(row.find("error: " + Damaged()), std::string::npos) << out;
  } else {
    EXPECT_EQ(row.find("error"), std::string::npos) << out;
    EXPECT_NE(row.find("A test"), std::string::npos) << out;
  }
  EXPECT_NE(Said(out, "GOOD.", false).find("Disk 1\tA test"), std::string::npos) << out;
  EXPECT_EQ(out.find("not on the disk"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Tools, DamagedMemberEndToEnd, testing::ValuesIn(MemberCases()),
                         [](const testing::TestParamInfo<MemberCase>& param_info) {
                           return std::string(param_info.param.kind->label) + "_" +
                                  param_info.param.member.substr(0, 6);
                         });

// A described disk (no DISKID.QVD) whose FILE_ID.DIZ does not read: its
// row says damaged archive, not that it has no DISKID.QVD.
TEST(DamagedMemberDescribed, ListSaysDamagedArchive) {
  DiskFolder temp, cache;
  const std::string shelf = temp.Path("SHELF"), files = temp.Path("files");
  fs::create_directories(shelf);
  fs::create_directories(files);
  WriteFileBytes(files + "/FILE_ID.DIZ", SampleText(3000, 4));
  WriteFileBytes(files + "/GAME.EXE", "MZ" + SampleText(3000, 5));
  const std::string zip = shelf + "/GAME.ZIP";
  ASSERT_TRUE(
      RunCommand("cd " + Quote(files) + " && zip -q -X " + Quote(zip) + " FILE_ID.DIZ GAME.EXE"));
  ASSERT_TRUE(DamageMember(ArchiveKinds().front(), zip, "FILE_ID.DIZ", shelf + "/BAD.ZIP"));
  const std::string out = temp.Path("list.out");
  ASSERT_TRUE(RunCommand("XDG_CACHE_HOME=" + Quote(cache.path().string()) + " XDG_DATA_HOME=" +
                         Quote(cache.path().string()) + " " + Quote(ProgramUnderTest()) +
                         " --list " + Quote(shelf) + " >" + Quote(out) + " 2>&1"));
  const std::string listed = ReadFileBytes(out);
  EXPECT_NE(Said(listed, "BAD.ZIP", false).find("error: damaged archive (FILE_ID.DIZ: "),
            std::string::npos)
      << listed;
  EXPECT_NE(Said(listed, "GAME.ZIP", false).find("described"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("DISKID.QVD"), std::string::npos) << listed;
}

// Disks inside an archive of disks: one whose own DISKID.QVD does not read,
// and one whose bytes in the outer archive do not; each row and report
// names the file of the archive it lies in.
TEST(DamagedMemberNested, EachDiskNamesTheFileOfItsOwnArchive) {
  DiskFolder temp, cache;
  const std::string files = temp.Path("files"), disks = temp.Path("disks");
  const std::string shelf = temp.Path("SHELF");
  for (const std::string& dir : {files, disks, shelf}) fs::create_directories(dir);
  WriteFileBytes(files + "/DISKID.QVD", "Disk 1\r\nA test\r\nShareware\r\nNONE\r\nGO\r\nNONE\r\n");
  WriteFileBytes(files + "/README.TXT", SampleText(5000, 3));
  const ArchiveKind& zip = ArchiveKinds().front();
  ASSERT_TRUE(MakeKindArchive(zip, files, disks + "/TWO.ZIP"));
  ASSERT_TRUE(DamageMember(zip, disks + "/TWO.ZIP", "DISKID.QVD", disks + "/ONE.ZIP"));
  const std::string set = temp.Path("SET.ZIP");
  ASSERT_TRUE(
      RunCommand("cd " + Quote(disks) + " && zip -q -X -0 " + Quote(set) + " ONE.ZIP TWO.ZIP"));
  ASSERT_TRUE(DamageMember(zip, set, "TWO.ZIP", shelf + "/SET.ZIP"));
  for (const char* command : {"--list", "--check"}) {
    SCOPED_TRACE(command);
    const std::string out = temp.Path("run.out");
    RunCommand("XDG_CACHE_HOME=" + Quote(cache.path().string()) +
               " XDG_DATA_HOME=" + Quote(cache.path().string()) + " " + Quote(ProgramUnderTest()) +
               " " + command + " " + Quote(shelf) + " >" + Quote(out) + " 2>&1");
    const std::string said = ReadFileBytes(out);
    const bool report = command == std::string("--check");
    EXPECT_NE(Said(said, "SET.ZIP/ONE.ZIP", report).find("damaged archive (DISKID.QVD: "),
              std::string::npos)
        << said;
    EXPECT_NE(Said(said, "SET.ZIP/TWO.ZIP", report).find("damaged archive (TWO.ZIP: "),
              std::string::npos)
        << said;
  }
}

// The browser's row of a ZIP whose DISKID.QVD does not read.
TEST(DamagedMemberBrowser, TheRowSaysDamagedArchive) {
  DiskFolder temp, cache;
  const std::string shelf = temp.Path("SHELF"), files = temp.Path("files");
  fs::create_directories(shelf);
  fs::create_directories(files);
  WriteFileBytes(files + "/DISKID.QVD", "Disk 1\r\nA test\r\nShareware\r\nNONE\r\nGO\r\nNONE\r\n");
  WriteFileBytes(files + "/README.TXT", SampleText(5000, 3));
  const ArchiveKind& zip = ArchiveKinds().front();
  ASSERT_TRUE(MakeKindArchive(zip, files, shelf + "/GOOD.ZIP"));
  ASSERT_TRUE(DamageMember(zip, shelf + "/GOOD.ZIP", "DISKID.QVD", shelf + "/BAD.ZIP"));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(
      ProgramUnderTest(), {shelf}, "/",
      {{"XDG_CACHE_HOME", cache.path().string()}, {"XDG_DATA_HOME", cache.path().string()}}));
  ASSERT_TRUE(term.WaitForText("Select a Disk using UP / Down Arrow Keys")) << term.ScreenText();
  EXPECT_TRUE(term.WaitForText("damaged archive (DISKID.QVD")) << term.ScreenText();
  EXPECT_FALSE(term.ScreenHas("no DISKID.QVD")) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  term.WaitForExit();
}

}  // namespace
}  // namespace qvd
