// The real binary on the sample disk as a folder, in archives and in floppy
// images: each shows the same title box and README pages and prints the same
// bytes. A DISK that is no disk gets its line and 66 before the terminal is
// taken; entries that cannot be read take the I/O error paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

constexpr const char* StatusLine = "Viewing Options : Page Up";

// The sample disk's files, `under` a folder ("" for the root).
std::vector<TestFile> SampleFiles(const std::string& under = "") {
  std::vector<TestFile> files;
  if (!under.empty()) files.push_back({under + "/", ""});
  for (const char* name : {"DISKID.QVD", "README.TXT", "TIDES.DOC"}) {
    const std::string bytes = ReadFileBytes(std::string(QVD_SAMPLE_DISK) + "/" + name);
    files.push_back({under.empty() ? name : under + "/" + name, bytes});
  }
  return files;
}

// What a user sees and gets from a disk: the menu, three README pages (the
// first, the next, the last) and what options 3 and 4 print.
struct Sight {
  std::string menu;
  std::vector<std::string> pages;
  std::string printed;
};

// Sends `key` and waits for a screen other than the one before.
bool KeyAndChange(PtyTerminal& t, VTermKey key) {
  const std::string before = t.ScreenText();
  t.Key(key);
  return t.WaitUntil([&] { return t.ScreenText() != before; });
}

// Moves the bar down to menu item `item` (the bar is on `from`) and runs it.
bool RunItem(PtyTerminal& t, int from, int item) {
  for (int i = from; i < item; ++i) t.Key(VTERM_KEY_DOWN);
  if (!t.WaitUntil([&] { return MenuBarOn(t, item); })) return false;
  t.Key(VTERM_KEY_ENTER);
  return true;
}

void Look(const std::string& disk, Sight& sight) {
  DiskFolder out;
  const std::string printer = out.Path("lpt1.prn");
  PtyTerminal t;
  ASSERT_TRUE(StartToMenu(t, {"--printer", printer, disk})) << t.ScreenText();
  sight.menu = t.ScreenText();

  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(StatusLine)) << t.ScreenText();
  sight.pages.push_back(t.ScreenText());
  for (VTermKey key : {VTERM_KEY_PAGEDOWN, VTERM_KEY_END}) {
    ASSERT_TRUE(KeyAndChange(t, key)) << t.ScreenText();
    sight.pages.push_back(t.ScreenText());
  }
  t.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Viewing Options"); }));

  ASSERT_TRUE(RunItem(t, 1, 3));
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Print User Documentation"); }))
      << t.ScreenText();
  const std::size_t manual = ReadFileBytes(printer).size();
  ASSERT_TRUE(RunItem(t, 3, 4));
  ASSERT_TRUE(t.WaitUntil([&] {
    const std::string form = ReadFileBytes(printer).substr(manual);
    return std::count(form.begin(), form.end(), '\n') >= 56;
  }));
  t.WaitQuiet();
  sight.printed = ReadFileBytes(printer);
}

// The sample folder's sight, taken once.
const Sight& FolderSight() {
  static const Sight sight = [] {
    Sight s;
    Look(QVD_SAMPLE_DISK, s);
    return s;
  }();
  return sight;
}

struct DiskCase {
  const char* label;
  // Makes the disk in `temp` and answers its path; empty when it cannot.
  std::function<std::string(const DiskFolder& temp)> make;
};

std::string Made(const std::string& path, bool ok) { return ok ? path : ""; }

class DiskEndToEnd : public testing::TestWithParam<DiskCase> {};

TEST_P(DiskEndToEnd, ShowsAndPrintsAsTheFolderDoes) {
  const Sight& folder = FolderSight();
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  ASSERT_NE(folder.menu.find("Disk 2041: TIDEWATCH Tide Tables 3.2"), std::string::npos);
  ASSERT_EQ(folder.pages.size(), 3u);
  ASSERT_NE(folder.pages[0].find("TIDEWATCH Tide Tables 3.2"), std::string::npos);
  ASSERT_GT(folder.printed.size(),
            ReadFileBytes(std::string(QVD_SAMPLE_DISK) + "/TIDES.DOC").size());

  DiskFolder temp;
  const std::string disk = GetParam().make(temp);
  ASSERT_FALSE(disk.empty()) << "the disk could not be made";
  Sight sight;
  Look(disk, sight);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  EXPECT_EQ(sight.menu, folder.menu);
  ASSERT_EQ(sight.pages.size(), folder.pages.size());
  for (std::size_t i = 0; i < sight.pages.size(); ++i) {
    EXPECT_EQ(sight.pages[i], folder.pages[i]) << "README page " << i;
  }
  EXPECT_EQ(sight.printed, folder.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DiskEndToEnd,
    testing::Values(
        DiskCase{"Folder", [](const DiskFolder&) { return std::string(QVD_SAMPLE_DISK); }},
        DiskCase{"FolderInItsOnlyTopFolder",
                 [](const DiskFolder& temp) {
                   const std::string path = temp.Path("unpacked");
                   for (const TestFile& file : SampleFiles("TIDEWATC")) {
                     fs::create_directories(fs::path(path) / fs::path(file.name).parent_path());
                     if (file.name.back() != '/')
                       WriteFileBytes(path + "/" + file.name, file.bytes);
                   }
                   WriteFileBytes(path + "/FILE_ID.DIZ", "TIDEWATCH tide tables\r\n");
                   return path;
                 }},
        DiskCase{"SampleZip",
                 [](const DiskFolder&) { return std::string(QVD_SAMPLE_DISK ".zip"); }},
        DiskCase{"SampleImage360",
                 [](const DiskFolder&) { return std::string(QVD_SAMPLE_DISK ".img"); }},
        DiskCase{"ZipOfAFolder",
                 [](const DiskFolder& temp) {
                   const std::string path = temp.Path("TIDES.ZIP");
                   return Made(path,
                               WriteArchive(path, ArchiveFormat::Zip, SampleFiles("TIDEWATC")));
                 }},
        DiskCase{"Lzh",
                 [](const DiskFolder& temp) {
                   const std::string path = temp.Path("TIDES.LZH");
                   return Made(path, WriteArchive(path, ArchiveFormat::Lzh, SampleFiles()));
                 }},
        DiskCase{"SevenZip",
                 [](const DiskFolder& temp) {
                   const std::string path = temp.Path("tides.7z");
                   return Made(path, WriteArchive(path, ArchiveFormat::SevenZip, SampleFiles()));
                 }},
        DiskCase{"Iso",
                 [](const DiskFolder& temp) {
                   const std::string path = temp.Path("tides.iso");
                   return Made(path, WriteArchive(path, ArchiveFormat::Iso, SampleFiles()));
                 }},
        DiskCase{"Image1440",
                 [](const DiskFolder& temp) {
                   const std::string path = temp.Path("tides.ima");
                   return Made(path, MakeImage(path, 1440, SampleFiles()));
                 }},
        DiskCase{"ImageInZip",
                 [](const DiskFolder& temp) {
                   const std::string image = temp.Path("DISK1.IMG");
                   const std::string path = temp.Path("tides.zip");
                   if (!MakeImage(image, 360, SampleFiles())) return std::string();
                   std::vector<TestFile> files(2);
                   files[0] = {"FILE_ID.DIZ", "TIDEWATCH tide tables\r\n"};
                   files[1] = {"DISK1.IMG", ReadFileBytes(image)};
                   return Made(path, WriteArchive(path, ArchiveFormat::Zip, files));
                 }}),
    [](const testing::TestParamInfo<DiskCase>& param_info) {
      return std::string(param_info.param.label);
    });

// A DISK that cannot be listed: one line naming it and what is wrong, 66,
// and the terminal never taken (no control sequence, nothing but the line).
TEST(DiskEndToEndErrors, NoDiskGetsItsLineAnd66) {
  DiskFolder temp;
  const std::string noise = temp.Path("noise.img");
  std::mt19937 random(13);
  std::string bytes(368640, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  WriteFileBytes(noise, bytes);
  const std::string cut = temp.Path("cut.zip");
  WriteFileBytes(cut, ReadFileBytes(QVD_SAMPLE_DISK ".zip").substr(0, 20));
  struct Case {
    std::string disk;
    std::string line;
  };
  const std::string empty = temp.Path("empty.img");
  WriteFileBytes(empty, "");
  const std::string empty_zip = temp.Path("empty.zip");
  WriteFileBytes(empty_zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // A name that would retitle the terminal, were it written as it is.
  const std::string hostile = temp.Path("noise\x1b]0;owned\x07.img");
  WriteFileBytes(hostile, bytes);
  const std::vector<Case> cases = {
      {noise, noise + ": neither a folder, an archive nor a disk image"},
      {hostile,
       temp.Path("noise?]0;owned?.img") + ": neither a folder, an archive nor a disk image"},
      {cut, cut + ": damaged archive ("},
      {empty, empty + ": an empty file, not a disk"},
      {empty_zip, empty_zip + ": an empty archive, not a disk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {c.disk}, "/");
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(66));
    const std::string& out = t.Output();
    EXPECT_EQ(out.rfind("qvdmenu: " + c.line, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "the terminal was taken: " << out;
    EXPECT_FALSE(t.LastPrivateMode(AlternateScreen).has_value());
  }
}

// The program alone in a folder, without its archive module (or with a file
// of that name that is no library): an archive gets one line saying the
// archive reader is missing and why, 66; an image is still read.
TEST(DiskEndToEndErrors, ArchiveWithoutTheArchiveModuleGetsItsLineAnd66) {
  DiskFolder temp;
  const fs::path program = fs::path(temp.Path("bin")) / "qvdmenu";
  fs::create_directories(program.parent_path());
  fs::copy_file(ProgramUnderTest(), program);
  const std::string zip = QVD_SAMPLE_DISK ".zip";
  struct Case {
    bool garbage_module;
    std::string reason;
  };
  const fs::path beside = program.parent_path() / "qvdmenu-archive.so";
  std::vector<Case> cases = {{true, beside.string()}};
  // An installed module in the configured folder would be found there.
  if (!fs::exists(fs::path(QVD_MODULE_DIR) / "qvdmenu-archive.so")) {
    cases.push_back({false, "qvdmenu-archive.so not found"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.garbage_module) {
      WriteFileBytes(beside.string(), "not a library");
    } else {
      fs::remove(beside);
    }
    PtyTerminal t;
    t.Start(program.string(), {zip}, "/");
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(66));
    const std::string& out = t.Output();
    const std::string line = "qvdmenu: " + zip + ": the archive reader is missing (";
    EXPECT_EQ(out.rfind(line, 0), 0u) << out;
    EXPECT_NE(out.find(c.reason, line.size()), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  PtyTerminal image;
  image.Start(program.string(), {QVD_SAMPLE_DISK ".img"}, "/");
  ASSERT_TRUE(image.WaitForText("Select Option using UP / Down Arrow Keys")) << image.ScreenText();
  image.Key(VTERM_KEY_UP);  // round to the last item, which leaves
  image.WaitQuiet();
  image.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(image.WaitForExit(), std::optional<int>(0));
}

// A stored ZIP whose README has one byte changed: the CRC fails when the
// README is read, and the program stops with the read error at the reading
// of the README, its text never shown.
TEST(DiskEndToEndErrors, CrcErrorInTheReadmeStopsWithRuntimeError100) {
  DiskFolder temp;
  const std::string zip = temp.Path("crc.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::ZipStored, SampleFiles()));
  std::string bytes = ReadFileBytes(zip);
  const std::size_t at = bytes.find("four hundred harbours");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'F';
  WriteFileBytes(zip, bytes);

  PtyTerminal t;
  ASSERT_TRUE(StartToMenu(t, {zip})) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(100));
  EXPECT_EQ(t.TextAt(0, 0, 31), "Runtime error 100 at 0004:0001.") << t.ScreenText();
  EXPECT_EQ(t.RowText(1).find_first_not_of(' '), std::string::npos) << t.ScreenText();
  EXPECT_EQ(t.Output().find("WHAT IS TIDEWATCH"), std::string::npos) << "README text was shown";
  EXPECT_EQ(t.Output().find("Four hundred"), std::string::npos) << "README text was shown";
}

// A ZIP whose README alone is encrypted (Info-ZIP's zip, which encrypts per
// file): the README cannot be opened, and the viewer says so.
TEST(DiskEndToEndErrors, EncryptedReadmeShowsIoError5InTheViewer) {
  DiskFolder temp;
  const fs::path files = temp.Path("files");
  fs::create_directories(files);
  for (const TestFile& file : SampleFiles())
    WriteFileBytes((files / file.name).string(), file.bytes);
  const std::string zip = temp.Path("secret.zip");
  ASSERT_TRUE(RunCommand("cd " + Quote(files.string()) + " && zip -q -P secret " + Quote(zip) +
                         " README.TXT && zip -q " + Quote(zip) + " DISKID.QVD TIDES.DOC"));

  PtyTerminal t;
  ASSERT_TRUE(StartToMenu(t, {zip})) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText("IoError = 5")) << t.ScreenText();
  EXPECT_EQ(t.Output().find("WHAT IS TIDEWATCH"), std::string::npos);
}

}  // namespace
}  // namespace qvd

namespace qvd {
namespace {

// A folder disk whose README is a link to /etc/passwd and whose manual is
// named through a link to /: the viewer says the README cannot be opened
// (IoError = 5), printing it stops the program at the manual's opening, and
// nothing of the host's file is shown or printed.
TEST(DiskEndToEndLinks, LinksOutOfAFolderDiskAreRefused) {
  DiskFolder temp;
  const fs::path disk = temp.Path("disk");
  fs::create_directories(disk);
  WriteFileBytes(
      (disk / "DISKID.QVD").string(),
      "Links\r\nout of the disk\r\nrefused\r\nREADME.TXT\r\nGO\r\nROOT\\etc\\passwd\r\n");
  fs::create_symlink("/etc/passwd", disk / "README.TXT");
  fs::create_symlink("/", disk / "ROOT");
  const std::string printer = temp.Path("lpt1.prn");
  PtyTerminal t;
  ASSERT_TRUE(StartToMenu(t, {"--printer", printer, disk.string()})) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText("IoError = 5")) << t.ScreenText();
  t.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Viewing Options"); }));
  ASSERT_TRUE(RunItem(t, 1, 3));
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(5));
  EXPECT_EQ(t.TextAt(0, 0, 31), "Runtime error 005 at 0005:0001.") << t.ScreenText();
  EXPECT_EQ(t.Output().find("root:"), std::string::npos) << "the host's file was shown";
  EXPECT_EQ(ReadFileBytes(printer).find("root:"), std::string::npos)
      << "the host's file was printed";
}

}  // namespace
}  // namespace qvd
