// The disk checker on small real disks: one fault each and the finding it
// must give, a clean disk with none, and the JSON lines read back.
#include "check/disk_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "check/check_command.h"
#include "check/report_format.h"
#include "check/text_facts.h"
#include "disk_folder.h"
#include "host/disk/disk.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

// A disk that checks clean: headings at the widest the title box holds, an
// 80-character manual line (normal pitch), a Ctrl-Z as the README's last
// byte, and the start program under a lower-case name, its command as long as
// the Execute dialog's line holds.
struct DiskMaker {
  std::vector<std::string> diskid = {std::string(67, 'A'),
                                     std::string(63, 'B'),
                                     "Heading three",
                                     "README.TXT",
                                     "GAME /fast" + std::string(17, 'f'),
                                     "MANUAL.DOC"};
  std::map<std::string, std::string> files = {
      {"README.TXT", DosLines({"Welcome", std::string(78, 'r'), "end"}) + "\x1A"},
      {"MANUAL.DOC", DosLines({"Manual", std::string(80, 'm')})},
      {"game.exe", "MZ"},
  };
  std::size_t heap_limit = std::size_t{64} << 20;
  bool no_diskid = false;
  // Names that are on the disk but no file that opens: FIFOs and folders.
  std::vector<std::string> fifos, folders;
};

DiskReport Check(DiskMaker made, const DiskFolder& disk) {
  for (const std::string& name : made.fifos) {
    made.files.erase(name);
    EXPECT_EQ(::mkfifo((disk.path() / name).c_str(), 0644), 0) << name;
  }
  for (const std::string& name : made.folders) {
    made.files.erase(name);
    std::filesystem::create_directory(disk.path() / name);
  }
  if (!made.no_diskid && !std::filesystem::exists(disk.path() / "DISKID.QVD")) {
    disk.Write("DISKID.QVD", DosLines(made.diskid));
  }
  for (const auto& [name, bytes] : made.files) disk.Write(name, bytes);
  return CheckDisk(disk.path().string(), CheckOptions{made.heap_limit, LinkedArchiveModule});
}

std::string Describe(const DiskReport& r) {
  std::ostringstream out;
  for (const Finding& f : r.findings)
    out << LevelName(f.level) << " " << f.code << ": " << f.message << "\n";
  return out.str();
}

TEST(DiskCheck, CleanDiskHasNoFindings) {
  DiskFolder disk;
  const DiskReport r = Check(DiskMaker{}, disk);
  EXPECT_TRUE(r.findings.empty()) << Describe(r);
  EXPECT_EQ(r.info.Heading3, "Heading three");
  EXPECT_EQ(r.readme_lines_held, 3);
  EXPECT_EQ(r.start_found_as, "game.exe");
  EXPECT_EQ(r.manual_pages, 1);
  EXPECT_EQ(r.manual_condensed, 0);
}

struct FaultCase {
  const char* name;
  std::function<void(DiskMaker&)> fault;
  const char* code;
  Level level;
  const char* words = "";  // the message must say this
};

void Readme(DiskMaker& d, std::string bytes) { d.files["README.TXT"] = std::move(bytes); }
void Manual(DiskMaker& d, std::string bytes) { d.files["MANUAL.DOC"] = std::move(bytes); }

const FaultCase FaultCases[] = {
    {"NoDiskId", [](DiskMaker& d) { d.no_diskid = true; }, "diskid-missing", Level::Error},
    {"FourLines", [](DiskMaker& d) { d.diskid.resize(4); }, "diskid-short", Level::Warning,
     "5 to 6"},
    {"SevenLines", [](DiskMaker& d) { d.diskid.push_back("extra"); }, "diskid-long", Level::Note},
    {"FieldOver255", [](DiskMaker& d) { d.diskid[4] = "GAME " + std::string(300, 'x'); },
     "field-cut", Level::Warning, "line 5 has 305"},
    {"Heading1Of68", [](DiskMaker& d) { d.diskid[0] = std::string(68, 'A'); }, "heading-too-wide",
     Level::Warning, "heading 1 is 68"},
    {"Heading2Of64", [](DiskMaker& d) { d.diskid[1] = std::string(64, 'B'); }, "heading-too-wide",
     Level::Warning, "heading 2 is 68 characters with its two spaces"},
    {"Heading3Of80", [](DiskMaker& d) { d.diskid[2] = std::string(80, 'C'); }, "heading-off-screen",
     Level::Warning, "heading 3"},
    {"ReadmeNone", [](DiskMaker& d) { d.diskid[3] = "NONE"; }, "readme-none", Level::Note},
    {"ReadmeNameEmpty", [](DiskMaker& d) { d.diskid[3] = ""; }, "readme-name-empty", Level::Error,
     "IoError = 2"},
    {"ReadmeMissing", [](DiskMaker& d) { d.diskid[3] = "GONE.TXT"; }, "readme-not-found",
     Level::Error, "IoError = 2"},
    {"ReadmeNoneInMixedCase", [](DiskMaker& d) { d.diskid[3] = "None"; }, "readme-not-found",
     Level::Error, "only NONE in capitals"},
    {"ReadmeLineOf79",
     [](DiskMaker& d) {
       Readme(d, DosLines({"a", std::string(79, 'x')}));
     },
     "readme-cut-78", Level::Warning,
     "1 line is longer than 78 characters: the viewer shows the first 78 (first on line 2)"},
    {"ReadmeLineOf256", [](DiskMaker& d) { Readme(d, DosLines({std::string(256, 'x')})); },
     "readme-cut-255", Level::Note},
    {"ReadmeTab",
     [](DiskMaker& d) {
       Readme(d, DosLines({"a", "b\tc"}));
     },
     "readme-control-bytes", Level::Warning, "line 2: 09h"},
    {"ReadmeCtrlZEarly", [](DiskMaker& d) { Readme(d, "one\r\ntwo\x1Athree\r\n"); }, "ctrl-z-early",
     Level::Warning, "line 2 ends the text: 7 bytes"},
    {"ReadmeLfOnly", [](DiskMaker& d) { Readme(d, "one\ntwo\n"); }, "line-ends-lf", Level::Note},
    {"ReadmeMixedEnds", [](DiskMaker& d) { Readme(d, "one\r\ntwo\nthree\r"); }, "line-ends-mixed",
     Level::Note, "1 CR LF, 1 LF, 1 CR"},
    {"ReadmeEmpty", [](DiskMaker& d) { Readme(d, ""); }, "readme-empty", Level::Warning},
    {"ReadmeOverMemory",
     [](DiskMaker& d) {
       Readme(d, DosLines(std::vector<std::string>(50000, std::string(70, 'x'))));
       d.heap_limit = 1 << 20;
     },
     "readme-too-large", Level::Warning, "holds only the first"},
    {"StartOver27", [](DiskMaker& d) { d.diskid[4] += "x"; }, "start-too-wide", Level::Warning,
     "line 5 is 28 characters: option 2 has room for 27"},
    {"Heading1Escape", [](DiskMaker& d) { d.diskid[0] = "ctrl \x1B[31m head"; },
     "diskid-control-bytes", Level::Warning,
     "heading 1 holds 1 control byte, shown as PC glyphs (first at character 6: 1Bh)"},
    {"Heading2Nul", [](DiskMaker& d) { d.diskid[1] = std::string("a\0b\x07", 4); },
     "diskid-control-bytes", Level::Warning, "heading 2 holds 2 control bytes"},
    {"Heading3Bell", [](DiskMaker& d) { d.diskid[2] = "bell\x07"; }, "diskid-control-bytes",
     Level::Warning, "heading 3"},
    {"StartTab", [](DiskMaker& d) { d.diskid[4] = "GAME\t/fast"; }, "diskid-control-bytes",
     Level::Warning, "the start command holds 1 control byte"},
    {"StartEmpty", [](DiskMaker& d) { d.diskid[4] = ""; }, "start-empty", Level::Warning},
    {"StartMissing", [](DiskMaker& d) { d.diskid[4] = "NOGAME"; }, "start-not-found", Level::Note,
     "NOGAME.COM, .EXE or .BAT"},
    {"ManualNone", [](DiskMaker& d) { d.diskid[5] = "None"; }, "manual-none", Level::Note},
    {"ManualNameEmpty", [](DiskMaker& d) { d.diskid[5] = ""; }, "manual-name-empty",
     Level::Warning},
    {"ManualToDevice", [](DiskMaker& d) { d.diskid[5] = ">PRN"; }, "manual-silent", Level::Warning},
    {"ManualMissing", [](DiskMaker& d) { d.diskid[5] = "GONE.DOC"; }, "manual-not-found",
     Level::Error, "Runtime error 002"},
    {"ManualLineOf81",
     [](DiskMaker& d) {
       Manual(d, DosLines({"a", std::string(81, 'x')}));
     },
     "manual-condensed", Level::Note, "1 line prints in condensed pitch"},
    {"ManualLineOf133", [](DiskMaker& d) { Manual(d, DosLines({std::string(133, 'x')})); },
     "manual-cut", Level::Warning},
    {"ManualEscape",
     [](DiskMaker& d) {
       Manual(d, DosLines({"a",
                           "\x1B"
                           "E bold"}));
     },
     "manual-control-bytes", Level::Warning, "line 2: 1Bh"},
    {"DiskIdFifo", [](DiskMaker& d) { d.fifos = {"DISKID.QVD"}; }, "diskid-unopenable",
     Level::Error, "DISKID.QVD cannot be opened: DOS error 5, access denied: the menu shows only"},
    {"ReadmeFifo", [](DiskMaker& d) { d.fifos = {"README.TXT"}; }, "readme-unopenable",
     Level::Error,
     "\"README.TXT\" cannot be opened: DOS error 5, access denied: option 1 shows \"IoError = 5\""},
    {"ReadmeFolder", [](DiskMaker& d) { d.folders = {"README.TXT"}; }, "readme-unopenable",
     Level::Error, "cannot be opened: DOS error 5, access denied"},
    {"ManualFifo", [](DiskMaker& d) { d.fifos = {"MANUAL.DOC"}; }, "manual-unopenable",
     Level::Error,
     "\"MANUAL.DOC\" cannot be opened: DOS error 5, access denied: option 3 stops the menu with "
     "Runtime error 005"},
    {"ManualCtrlZEarly",
     [](DiskMaker& d) {
       Manual(d,
              "a\r\n\x1A"
              "b\r\n");
     },
     "ctrl-z-early", Level::Warning},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, GivesItsFinding) {
  const FaultCase& c = GetParam();
  DiskMaker made;
  c.fault(made);
  DiskFolder disk;
  const DiskReport r = Check(made, disk);
  const Finding* found = nullptr;
  for (const Finding& f : r.findings) {
    if (f.code == c.code) found = &f;
  }
  ASSERT_NE(found, nullptr) << "no " << c.code << " in:\n" << Describe(r);
  EXPECT_EQ(found->level, c.level) << found->message;
  EXPECT_NE(found->message.find(c.words), std::string::npos) << found->message;
}

INSTANTIATE_TEST_SUITE_P(Disks, FaultTest, testing::ValuesIn(FaultCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DiskCheck, ManualPagesAndBytesAreWhatPrintingSends) {
  DiskMaker made;
  std::vector<std::string> lines(130, "line");
  lines[5] = std::string(100, 'w');
  Manual(made, DosLines(lines));
  DiskFolder disk;
  const DiskReport r = Check(made, disk);
  EXPECT_EQ(r.manual_pages, 3);  // 60, 57, then 13 lines
  EXPECT_EQ(r.manual_condensed, 1);
  // Each line: its pitch code, the text, CR LF; two form feeds with CR LF
  // between pages; the closing empty line and form feed.
  EXPECT_EQ(r.manual_bytes_sent, 129 * (1 + 4 + 2) + (1 + 100 + 2) + 2 * 3 + 2 + 3);
}

TEST(DiskCheck, PageFedBlankIsNoPage) {
  DiskMaker made;
  // The form feed after line 60, then only the closing empty line and feed.
  Manual(made, DosLines(std::vector<std::string>(60, "line")));
  DiskFolder disk;
  EXPECT_EQ(Check(made, disk).manual_pages, 1);
  DiskMaker with_feed;
  Manual(with_feed, DosLines({"one",
                              "\x0C"
                              "two"}));  // a form feed in the text
  DiskFolder other;
  EXPECT_EQ(Check(with_feed, other).manual_pages, 2);
}

// A form feed in the manual is judged by the sheets printing makes of it:
// printing counts its lines on past it, so it is a warning only where a
// sheet comes out blank or a page short, a note where the pages come out
// as the manual sets them; never a stray control code.
TEST(DiskCheck, FormFeedsAreJudgedByThePagesTheyMake) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* code;  // the one form-feed finding
    const char* words;
  };
  auto numbered = [](int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
  };
  auto with = [&](std::vector<std::string> lines, std::size_t at, const std::string& text) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), text);
    return lines;
  };
  const std::string ff = "\x0C";
  const Case cases[] = {
      {"ATitlePage",
       {"Title", ff + "Chapter 1", "text"},
       "manual-feeds",
       "1 form feed starts a new page (first on line 2); the pages come out as the manual"},
      {"OnALineOfItsOwn", with(numbered(1, 40), 20, ff), "manual-feeds", "first on line 21"},
      {"EarlyInALongManual", with(numbered(1, 150), 2, ff + "Contents"), "manual-feeds",
       "first on line 3"},
      {"FirstByte",
       {ff + "Start", "text"},
       "manual-feed-blank",
       "1 sheet comes out blank: a form feed in the manual feeds a sheet with nothing printed on "
       "it (first on line 1)"},
      {"TwoInARow", {"a", ff, ff, "b"}, "manual-feed-blank", "(first on line 3)"},
      {"LastLine", {"a", "b", ff}, "manual-feed-blank", "(first on line 3)"},
      {"RightAfterPrintingsOwnBreak", with(numbered(1, 80), 60, ff), "manual-feed-blank",
       "(first on line 61)"},
      {"PagesOfTheManualsOwn",
       with(with(numbered(1, 120), 29, ff + "Chapter 2"), 80, ff + "Chapter 3"),
       "manual-feed-short",
       "2 pages come out short: printing counts its lines on past the manual's form feeds, so "
       "its own page break ends the page begun on line 30 after 31 lines"},
  };
  for (const Case& c : cases) {
    DiskMaker made;
    Manual(made, DosLines(c.lines));
    DiskFolder disk;
    const DiskReport r = Check(made, disk);
    std::vector<const Finding*> feeds;
    for (const Finding& f : r.findings) {
      EXPECT_NE(f.code, "manual-control-bytes") << c.name << ": " << f.message;
      if (f.code.starts_with("manual-feed")) feeds.push_back(&f);
    }
    ASSERT_EQ(feeds.size(), 1u) << c.name << ":\n" << Describe(r);
    EXPECT_EQ(feeds[0]->code, c.code) << c.name;
    EXPECT_EQ(feeds[0]->level, std::string(c.code) == "manual-feeds" ? Level::Note : Level::Warning)
        << c.name;
    EXPECT_NE(feeds[0]->message.find(c.words), std::string::npos)
        << c.name << ": " << feeds[0]->message;
  }
  // Another control code beside a form feed is still one.
  DiskMaker made;
  Manual(made, DosLines({"a" + ff,
                         "b\x1B"
                         "E"}));
  DiskFolder disk;
  const DiskReport r = Check(made, disk);
  EXPECT_NE(Describe(r).find("manual-control-bytes: 1 control byte goes to the printer as a code, "
                             "not a character (first on line 2: 1Bh)"),
            std::string::npos)
      << Describe(r);
}

TEST(DiskCheck, ReadmeViewerCutsAndCountsLikeTheMenu) {
  DiskMaker made;
  Readme(made, DosLines({"a", std::string(100, 'x'), "c"}) +
                   "\x1A"
                   "hidden\r\n");
  DiskFolder disk;
  const DiskReport r = Check(made, disk);
  EXPECT_EQ(r.readme_lines_held, 3);
  EXPECT_EQ(r.readme.lines, 3);
}

// A README far larger than the viewer's memory: its first lines, then a hole
// up to 3 GB. The check reads only as far as the viewer holds, so it ends
// with small memory and without reading the hole.
TEST(DiskCheck, HugeReadmeIsReadOnlyAsFarAsTheViewerHolds) {
  DiskMaker made;
  Readme(made, DosLines(std::vector<std::string>(100000, "line")));
  made.heap_limit = 1 << 20;
  DiskFolder disk;
  Check(made, disk);  // writes the disk
  std::filesystem::resize_file(disk.path() / "README.TXT", std::uintmax_t{3} << 30);
  const DiskReport r =
      CheckDisk(disk.path().string(), CheckOptions{made.heap_limit, LinkedArchiveModule});
  const Finding* found = nullptr;
  for (const Finding& f : r.findings) {
    if (f.code == "readme-too-large") found = &f;
  }
  ASSERT_NE(found, nullptr) << Describe(r);
  EXPECT_EQ(found->level, Level::Warning);
  ASSERT_GT(r.readme_lines_held, 1000);
  ASSERT_LT(r.readme_lines_held, 100000);
  EXPECT_FALSE(r.readme.whole);
  EXPECT_EQ(r.readme.lines, r.readme_lines_held);
  EXPECT_EQ(r.readme.bytes, static_cast<uint64_t>(r.readme_lines_held) * 6);
  EXPECT_NE(found->message.find(std::to_string(r.readme_lines_held) + " lines (" +
                                std::to_string(r.readme.bytes) + " bytes)"),
            std::string::npos)
      << found->message;
}

// Files far larger than any a disk holds: a README and a manual that are
// one hole of 3 GB with no line end, which the viewer and the printer would
// read whole. The checker reads each only as far as its ceiling, says so,
// and gives the figures of that part.
TEST(DiskCheck, ReadsNoFileBeyondItsCeiling) {
  DiskMaker made;
  DiskFolder disk;
  Check(made, disk);  // writes the disk
  for (const char* name : {"README.TXT", "MANUAL.DOC"}) {
    std::filesystem::resize_file(disk.path() / name, 0);
    std::filesystem::resize_file(disk.path() / name, std::uintmax_t{3} << 30);
  }
  CheckOptions options;
  options.read_ceiling = 1 << 20;
  const DiskReport r = CheckDisk(disk.path().string(), options);
  std::vector<std::string> stopped;
  for (const Finding& f : r.findings) {
    EXPECT_NE(f.code, "readme-too-large") << f.message;
    if (f.code != "read-ceiling") continue;
    stopped.push_back(f.subject);
    EXPECT_EQ(f.level, Level::Note);
    EXPECT_NE(f.message.find("at most 1048576 bytes"), std::string::npos) << f.message;
  }
  EXPECT_EQ(stopped, (std::vector<std::string>{"README", "manual"})) << Describe(r);
  EXPECT_TRUE(r.readme.at_ceiling);
  EXPECT_FALSE(r.readme.whole);
  EXPECT_EQ(r.readme.bytes, 1u << 20);
  EXPECT_EQ(r.readme_lines_held, 1);
  EXPECT_TRUE(r.manual.at_ceiling);
  EXPECT_FALSE(r.manual.whole);
  EXPECT_EQ(r.manual.bytes, 1u << 20);
  EXPECT_LT(r.manual_bytes_sent, 200u);  // one line, cut at 132
  EXPECT_FALSE(r.diskid.at_ceiling);
  EXPECT_TRUE(r.diskid.whole);
  const std::string text = FormatText(r);
  EXPECT_NE(
      text.find(
          "README.TXT: read as far as the checker's ceiling, its first 1 line, 1048576 bytes"),
      std::string::npos)
      << text;
}

// A folder that holds the disk in its only top-level folder checks as the
// menu reads it: from that folder.
TEST(DiskCheck, DiskInTheOnlyTopFolder) {
  DiskMaker made;
  DiskFolder disk;
  disk.Write("TIDES/DISKID.QVD", DosLines(made.diskid));
  for (const auto& [name, bytes] : made.files) disk.Write("TIDES/" + name, bytes);
  disk.Write("FILE_ID.DIZ", "Tides\r\n");
  const DiskReport r =
      CheckDisk(disk.path().string(), CheckOptions{made.heap_limit, LinkedArchiveModule});
  EXPECT_TRUE(r.findings.empty()) << Describe(r);
  EXPECT_EQ(r.readme_lines_held, 3);
  EXPECT_EQ(r.start_found_as, "game.exe");
}

// A README that is a link out of the disk is never read: the checker reads
// the disk as the menu does, beneath its folder.
TEST(DiskCheck, LinkOutOfTheDiskIsNotRead) {
  DiskMaker made;
  made.files.erase("README.TXT");
  DiskFolder disk;
  std::filesystem::create_symlink("/etc/passwd", disk.path() / "README.TXT");
  const DiskReport r = Check(made, disk);
  EXPECT_EQ(r.readme_lines_held, 0);
  EXPECT_EQ(r.readme.bytes, 0u);
  bool error = false;
  for (const Finding& f : r.findings) error |= f.subject == "README" && f.level == Level::Error;
  EXPECT_TRUE(error) << Describe(r);
}

// A disk that counts the opens of each file and the bytes read of them.
class CountedDisk : public ListedDisk {
 public:
  explicit CountedDisk(std::unique_ptr<ListedDisk> disk) : disk_(std::move(disk)) {}
  std::map<std::string, int>* opens = nullptr;
  uint64_t* bytes = nullptr;

  int Open(std::string_view dos_name, int& handle) override {
    ++(*opens)[std::string(dos_name)];
    return disk_->Open(dos_name, handle);
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    const int code = disk_->Read(handle, buffer, want, got);
    *bytes += got;
    return code;
  }
  int Close(int handle) override { return disk_->Close(handle); }
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override {
    return disk_->List(dos_folder, entries);
  }

 private:
  std::unique_ptr<ListedDisk> disk_;
};

// A manual whose bytes in the archive are damaged: the printing stops, and
// the report is the one finding of a damaged archive, naming the file, with
// nothing of what was read before it.
TEST(DiskCheck, AFileDamagedInItsArchiveIsTheOneFinding) {
  DiskMaker made;
  made.files["MANUAL.DOC"] = SampleText(50000, 3);
  DiskFolder disk;
  Check(made, disk);  // writes the disk
  const std::string zip = disk.Path("DISK.ZIP");
  ASSERT_TRUE(RunCommand("cd " + Quote(disk.path().string()) + " && zip -q -0 DISK.ZIP *"));
  std::string bytes = ReadFileBytes(zip);
  const std::size_t at = bytes.find(made.files["MANUAL.DOC"].substr(25000, 64));
  ASSERT_NE(at, std::string::npos);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  WriteFileBytes(zip, bytes);
  const DiskReport r = CheckDisk(zip, CheckOptions{made.heap_limit, LinkedArchiveModule});
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.open_error, "damaged archive (MANUAL.DOC: CRC mismatch)");
  ASSERT_EQ(r.findings.size(), 1u) << Describe(r);
  EXPECT_EQ(r.findings[0].code, "disk-unopenable");
  EXPECT_EQ(r.findings[0].message,
            "the disk cannot be opened: damaged archive (MANUAL.DOC: CRC mismatch)");
  EXPECT_EQ(r.diskid.bytes, 0u);
  EXPECT_EQ(r.manual_bytes_sent, 0u);
}

// Every question the checker asks of a file (its lines as the menu reads
// them, its raw bytes, its print, whether it opens) is answered from one
// read of it: each file of a ZIP made by zip is opened once and read once.
TEST(DiskCheck, ReadsEachFileOnce) {
  DiskMaker made;
  made.files["README.TXT"] = SampleText(300000, 1);
  made.files["MANUAL.DOC"] = SampleText(200000, 2);
  DiskFolder disk;
  Check(made, disk);  // writes the disk
  const std::string zip = disk.Path("DISK.ZIP");
  ASSERT_TRUE(RunCommand("cd " + Quote(disk.path().string()) + " && zip -q -9 DISK.ZIP *"));
  OpenedDisk opened = OpenDisk(zip, LinkedArchiveModule);
  ASSERT_TRUE(opened.disk) << opened.error;
  std::map<std::string, int> opens;
  uint64_t bytes = 0;
  auto counted = std::make_unique<CountedDisk>(std::move(opened.disk));
  counted->opens = &opens;
  counted->bytes = &bytes;
  const DiskReport r = CheckListedDisk("DISK.ZIP", std::move(counted),
                                       CheckOptions{made.heap_limit, LinkedArchiveModule});
  EXPECT_EQ(r.Count(Level::Error), 0) << Describe(r);
  EXPECT_EQ(r.manual.bytes, 200000u);
  for (const auto& [name, count] : opens) EXPECT_EQ(count, 1) << name;
  for (const char* name : {"DISKID.QVD", "README.TXT", "MANUAL.DOC"})
    EXPECT_TRUE(opens.contains(name)) << name;
  uint64_t sizes = 0;
  for (const char* name : {"DISKID.QVD", "README.TXT", "MANUAL.DOC"}) {
    sizes += std::filesystem::file_size(disk.path() / name);
  }
  EXPECT_EQ(bytes, sizes);
}

// The raw pass reads in blocks: a CR LF split by a block's end is one line
// end, and a Ctrl-Z's hidden bytes are counted across the blocks after it.
TEST(TextFacts, RawTextAcrossBlocks) {
  DiskFolder disk;
  disk.Write("A.TXT", std::string(65535, 'y') + "\r\nz\r\n");
  disk.Write("B.TXT", "a\r\n\x1A" + std::string(200000, 'h'));
  disk.Write("C.TXT", "one\r\ntwo\rthree\nfour\r\n");
  CheckMachine machine(disk.path(), 1 << 20);
  const TextFacts a = ReadTextFacts(machine, "A.TXT", 78, {78, 65535});
  EXPECT_EQ(a.crlf, 2);
  EXPECT_EQ(a.cr + a.lf, 0);
  EXPECT_EQ(a.bytes, 65535u + 5);
  EXPECT_EQ(CountLinesOver(a, 78).count, 1);
  EXPECT_EQ(CountLinesOver(a, 65535).count, 0);
  const TextFacts b = ReadTextFacts(machine, "B.TXT", 78, {});
  EXPECT_EQ(b.ctrl_z_line, 2);
  EXPECT_EQ(b.bytes_after_ctrl_z, 200000u);
  EXPECT_EQ(b.bytes, 200004u);
  // Stopped after two lines: only the bytes through the second line's end.
  const TextFacts c = ReadTextFacts(machine, "C.TXT", 78, {}, 2);
  EXPECT_FALSE(c.whole);
  EXPECT_EQ(c.lines, 2);
  EXPECT_EQ(c.bytes, 9u);
  EXPECT_EQ(c.crlf, 1);
  EXPECT_EQ(c.cr, 1);
  EXPECT_EQ(c.lf, 0);
  const TextFacts all = ReadTextFacts(machine, "C.TXT", 78, {}, 4);
  EXPECT_TRUE(all.whole);
  EXPECT_EQ(all.bytes, 21u);
}

// Findings come by level, errors first, whatever order they were found in.
TEST(DiskCheck, FindingsAreListedByLevel) {
  DiskFolder disk;
  DiskMaker made;
  made.diskid.push_back("extra");         // a note, found first
  made.diskid[0] = std::string(68, 'A');  // a warning
  made.diskid[3] = "GONE.TXT";            // an error
  const DiskReport r = Check(made, disk);
  ASSERT_EQ(r.findings.size(), 3u) << Describe(r);
  EXPECT_EQ(r.findings[0].code, "readme-not-found");
  EXPECT_EQ(r.findings[1].code, "heading-too-wide");
  EXPECT_EQ(r.findings[2].code, "diskid-long");
}

TEST(DiskCheck, MissingFolderCannotBeOpened) {
  const DiskReport r = CheckDisk("/nonexistent/disk");
  EXPECT_FALSE(r.opened);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].code, "disk-unopenable");
}

// Runs the check command into a string.
int RunToString(const std::vector<std::string>& disks, CheckFormat format, std::string& out) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  const int status = RunCheck(disks, format, stream);
  std::fclose(stream);
  out.assign(buffer, size);
  std::free(buffer);
  return status;
}

// A file that is on the disk but does not open is told as such in its line
// and in the JSON, never as not found; a missing manual gets its line as a
// missing README does.
TEST(CheckCommand, AFileThatDoesNotOpenIsOnTheDisk) {
  DiskFolder disk;
  DiskMaker made;
  made.fifos = {"README.TXT"};
  made.diskid[5] = "GONE.DOC";
  Check(made, disk);
  std::string out;
  RunToString({disk.path().string()}, CheckFormat::Plain, out);
  EXPECT_NE(out.find("\n  README      README.TXT: cannot be opened: DOS error 5, access denied\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  manual      GONE.DOC: not found\n"), std::string::npos) << out;
  DiskFolder empty;
  RunToString({empty.path().string()}, CheckFormat::Plain, out);
  EXPECT_NE(out.find("\n  DISKID.QVD  not found\n"), std::string::npos) << out;
  RunToString({disk.path().string()}, CheckFormat::Json, out);
  const nlohmann::json json = nlohmann::json::parse(out);
  EXPECT_EQ(json["readme"]["found"], true);
  EXPECT_EQ(json["readme"]["found_as"], "README.TXT");
  EXPECT_EQ(json["readme"]["open_error"], 5);
  EXPECT_FALSE(json["readme"].contains("bytes"));
  EXPECT_EQ(json["manual"]["found"], false);
  EXPECT_EQ(json["findings"][0]["code"], "readme-unopenable");
  EXPECT_EQ(json["findings"][1]["code"], "manual-not-found");
}

TEST(CheckCommand, JsonIsOneObjectPerDiskReadBack) {
  DiskFolder clean, faulty;
  DiskMaker clean_disk;
  clean_disk.diskid[2] = "Caf\x82 \"Quoted\" \\ back";  // code page 437 e acute
  Check(clean_disk, clean);
  DiskMaker faulty_disk;
  faulty_disk.diskid[3] = "GONE.TXT";
  Check(faulty_disk, faulty);
  std::string out;
  EXPECT_EQ(RunToString({clean.path().string(), faulty.path().string()}, CheckFormat::Json, out),
            CheckFoundErrors);
  std::istringstream lines(out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["disk"], clean.path().string());
  EXPECT_EQ(objects[0]["errors"], 0);
  EXPECT_EQ(objects[0]["fields"]["heading3"], "Caf\u00e9 \"Quoted\" \\ back");
  EXPECT_EQ(objects[0]["manual"]["pages"], 1);
  EXPECT_EQ(objects[0]["readme"]["lines_held"], 3);
  EXPECT_EQ(objects[0]["readme"]["whole"], true);
  EXPECT_EQ(objects[0]["start"]["found_as"], "game.exe");
  EXPECT_EQ(objects[1]["errors"], 1);
  ASSERT_EQ(objects[1]["findings"].size(), 1u);
  EXPECT_EQ(objects[1]["findings"][0]["level"], "error");
  EXPECT_EQ(objects[1]["findings"][0]["code"], "readme-not-found");
  EXPECT_EQ(objects[1]["readme"]["found"], false);
}

TEST(CheckCommand, ExitStatusOfTheWorstDisk) {
  DiskFolder clean, noted, faulty;
  Check(DiskMaker{}, clean);
  DiskMaker noted_disk;
  noted_disk.diskid[5] = "NONE";
  Check(noted_disk, noted);
  DiskMaker faulty_disk;
  faulty_disk.no_diskid = true;
  Check(faulty_disk, faulty);
  std::string out;
  EXPECT_EQ(RunToString({clean.path().string(), noted.path().string()}, CheckFormat::Plain, out),
            CheckClean);
  EXPECT_EQ(RunToString({clean.path().string(), faulty.path().string()}, CheckFormat::Plain, out),
            CheckFoundErrors);
  EXPECT_EQ(RunToString({faulty.path().string(), "/nonexistent/disk", clean.path().string()},
                        CheckFormat::Plain, out),
            CheckNoInput);
  // Every disk still gets its block, in order.
  EXPECT_LT(out.find(faulty.path().string() + ": 1 error"), out.find("/nonexistent/disk: 1 error"));
  EXPECT_NE(out.find(clean.path().string() + ": 0 errors, 0 warnings, 0 notes"), std::string::npos);
}

}  // namespace
}  // namespace qvd
