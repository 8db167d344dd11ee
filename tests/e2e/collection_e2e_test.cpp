// Collections with the real binary: the browser in a terminal emulator, and
// --list with its cache, on a shelf made by zip, mkfs.fat and mcopy.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DiskId(const std::string& name) {
  return {"Disk " + name, name + " heading 2", name + " heading 3", "NONE", name, "NONE"};
}

class CollectionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = shelf.Path("SHELF");
    fs::create_directories(root + "/GAMES/TIDES");
    WriteFileBytes(root + "/GAMES/TIDES/DISKID.QVD", DosLines(DiskId("TIDES")));
    WriteZip("GAMES/CHESS.ZIP", "CHESS");
    fs::create_directories(root + "/UTILS");
    ASSERT_TRUE(
        MakeImage(root + "/UTILS/DISK1.IMG", 360, {{"DISKID.QVD", DosLines(DiskId("UTILS"))}}));
    env = {{"XDG_CACHE_HOME", cache.path().string()}};
  }

  void WriteZip(const std::string& place, const std::string& name) {
    const std::string dir = shelf.Path("make-" + name);
    fs::create_directories(dir);
    WriteFileBytes(dir + "/DISKID.QVD", DosLines(DiskId(name)));
    fs::remove(root + "/" + place);
    ASSERT_TRUE(
        RunCommand("cd " + Quote(dir) + " && zip -q " + Quote(root + "/" + place) + " DISKID.QVD"));
    fs::remove_all(dir);
  }

  // --list's standard output and exit status; `under` runs it (strace ...).
  std::pair<std::string, int> List(const std::string& under = "") {
    return Run("--list " + Quote(root), under);
  }

  // The program's standard output and exit status with these words (quoted
  // already), its standard input not a terminal; `under` runs it. Its
  // standard error is kept in Errors().
  std::string Errors() { return ReadFileBytes(shelf.Path("run.err")); }

  std::pair<std::string, int> Run(const std::string& words, const std::string& under = "") {
    const std::string out = shelf.Path("run.out");
    const std::string command = "XDG_CACHE_HOME=" + Quote(cache.path().string()) + " " + under +
                                Quote(ProgramUnderTest()) + " " + words + " >" + Quote(out) +
                                " 2>" + Quote(shelf.Path("run.err")) + " </dev/null";
    const int status = std::system(command.c_str());
    return {ReadFileBytes(out), ExitStatus(status)};
  }

  // Packs the folder `dir` of the shelf's maker with `tool` (run there).
  void Pack(const std::string& dir, const std::string& tool) {
    ASSERT_TRUE(RunCommand("cd " + Quote(shelf.Path(dir)) + " && " + tool + " >/dev/null 2>&1"))
        << tool;
  }

  DiskFolder shelf, cache;
  std::string root;
  Env env;
  PtyTerminal term;
};

TEST_F(CollectionEndToEnd, BrowseFindOpenADisksMenuComeBackAndLeave) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root}, "/", env));
  ASSERT_TRUE(term.WaitForText("3 disks")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText(ListPrompt));
  EXPECT_EQ(term.TextAt(5, 4, 44).substr(0, 10), "Disk CHESS");
  EXPECT_EQ(term.TextAt(6, 4, 10), "Disk TIDES");
  EXPECT_EQ(term.TextAt(7, 50, 15), "UTILS\\DISK1.IMG");
  EXPECT_EQ(ListBarRow(term), 5);
  // Type to find: "ti" is on the second row.
  term.Char('t');
  term.Char('i');
  ASSERT_TRUE(term.WaitUntil([&] { return ListBarRow(term) == 6; })) << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("TIDES heading 2"));
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText(MenuPrompt)) << term.ScreenText();
  // The menu is the one the disk alone shows, cell for cell.
  PtyTerminal alone;
  ASSERT_TRUE(alone.Start(ProgramUnderTest(), {root + "/GAMES/TIDES"}, "/", env));
  ASSERT_TRUE(alone.WaitForText(MenuPrompt));
  EXPECT_EQ(term.Snapshot(), alone.Snapshot());
  alone.Key(VTERM_KEY_ESCAPE);
  alone.HangUp();
  // The menu's Exit comes back to the list at the same disk.
  term.Key(VTERM_KEY_UP);
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  EXPECT_FALSE(term.ScreenHas(ThankYou));
  EXPECT_EQ(ListBarRow(term), 6);
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
  EXPECT_EQ(term.RowText(0), ThankYou + std::string(80 - 67, ' '));
  EXPECT_TRUE(term.CursorVisible());
}

// Host names in UTF-8 show their letters where code page 437 has them,
// else '?', on a real terminal: the page holds code page 437.
TEST_F(CollectionEndToEnd, HostNamesShowTheirLetters) {
  fs::create_directories(root +
                         "/\xC3\x9C"
                         "ber/Caf\xC3\xA9");  // Über/Café
  WriteFileBytes(root +
                     "/\xC3\x9C"
                     "ber/Caf\xC3\xA9/DISKID.QVD",
                 DosLines(DiskId("CAFE")));
  WriteZip(
      "\xC3\x91"
      "and\xC3\xBA.zip",
      "NANDU");                                       // Ñandú.zip
  WriteZip("\xE6\x97\xA5\xE6\x9C\xAC.zip", "NIHON");  // 日本.zip
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root}, "/", env));
  ASSERT_TRUE(term.WaitForText("6 disks")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText(ListPrompt));
  EXPECT_TRUE(
      term.ScreenHas("\xC3\x9C"
                     "ber\\Caf\xC3\xA9  "))
      << term.ScreenText();
  EXPECT_TRUE(
      term.ScreenHas("\xC3\x91"
                     "and\xC3\xBA.zip  "))
      << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("??.zip  ")) << term.ScreenText();
  EXPECT_FALSE(term.ScreenHas("\xE2\x94\x9C\xC3\xA6")) << term.ScreenText();  // "├æ"
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

// The browser takes the terminal as the menu does: --palette terminal gives
// the theme's 16 colours there too.
TEST_F(CollectionEndToEnd, TheBrowserKeepsThePaletteAskedFor) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {"--palette", "terminal", root}, "/", env));
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  EXPECT_EQ(term.Cell(ListBarRow(term), 4).bg_sent, Grey);
  for (const TermCell& cell : term.Snapshot()) {
    ASSERT_LT(cell.fg_sent, 16);
    ASSERT_LT(cell.bg_sent, 16);
  }
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

TEST_F(CollectionEndToEnd, TheCacheServesUnchangedFilesAndAChangedZipIsReadAgain) {
  const auto [first, first_status] = List();
  EXPECT_EQ(first_status, 0);
  EXPECT_EQ(
      first,
      root +
          "/GAMES/CHESS.ZIP\tarchive\tDisk CHESS\tCHESS heading 2\tCHESS heading 3\tNONE\tCHESS\tNONE\n" +
          root +
          "/GAMES/TIDES\tfolder\tDisk TIDES\tTIDES heading 2\tTIDES heading 3\tNONE\tTIDES\tNONE\n" +
          root +
          "/UTILS/DISK1.IMG\timage\tDisk UTILS\tUTILS heading 2\tUTILS heading 3\tNONE\tUTILS\tNONE\n");
  // The image overwritten with noise of its size and time: the cache still
  // knows it, so it is not read again.
  const std::string image = root + "/UTILS/DISK1.IMG";
  const auto time = fs::last_write_time(image);
  WriteFileBytes(image, std::string(fs::file_size(image), 'x'));
  fs::last_write_time(image, time);
  WriteZip("GAMES/CHESS.ZIP", "CHESS2");
  const auto [second, second_status] = List();
  EXPECT_EQ(second_status, 0);
  EXPECT_EQ(
      second,
      root +
          "/GAMES/CHESS.ZIP\tarchive\tDisk CHESS2\tCHESS2 heading 2\tCHESS2 heading 3\tNONE\tCHESS2\tNONE\n" +
          root +
          "/GAMES/TIDES\tfolder\tDisk TIDES\tTIDES heading 2\tTIDES heading 3\tNONE\tTIDES\tNONE\n" +
          root +
          "/UTILS/DISK1.IMG\timage\tDisk UTILS\tUTILS heading 2\tUTILS heading 3\tNONE\tUTILS\tNONE\n");
  // The browser's first page shows the whole list from the cache.
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root}, "/", env));
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("Disk UTILS"));
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

// The examples folder holds a disk folder, its image and its ZIP: a
// collection of three, not the folder's menu; a folder of the disk folder
// and the ZIP beside it lists both.
TEST_F(CollectionEndToEnd, AFolderWithADiskFolderAndDisksBesideItIsACollection) {
  const std::string examples = fs::path(QVD_SAMPLE_DISK).parent_path().string();
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {examples}, "/", env));
  ASSERT_TRUE(term.WaitForText("3 disks")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
  const std::string c = shelf.Path("c");
  fs::create_directories(c + "/ONE");
  fs::copy(QVD_SAMPLE_DISK, c + "/ONE", fs::copy_options::recursive);
  fs::copy_file(examples + "/sample-disk.zip", c + "/TWO.ZIP");
  const auto [listed, status] = Run("--list " + Quote(c));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(listed.starts_with(c + "/ONE\tfolder\tDisk 2041")) << listed;
  EXPECT_NE(listed.find("\n" + c + "/TWO.ZIP\tarchive\tDisk 2041"), std::string::npos) << listed;
}

// Each disk's address as --list prints it is taken back as DISK: by --list
// (the same line), --check (its report under that name) and the menu;
// disks in archives in archives made by zip, 7z, bsdtar and xorriso too.
TEST_F(CollectionEndToEnd, EachAddressListedIsTakenBackAsTheDisk) {
  WriteZip("GAMES/ASTEROID.ZIP", "ASTEROID");
  fs::create_directories(shelf.Path("cd/GAMES"));
  fs::rename(root + "/GAMES/ASTEROID.ZIP", shelf.Path("cd/GAMES/ASTEROID.ZIP"));
  Pack("cd", "xorriso -as mkisofs -quiet -R -J -o " + Quote(root + "/COLL.ISO") + " .");
  WriteZip("GAME.ZIP", "GAME");
  fs::create_directories(shelf.Path("sets"));
  fs::rename(root + "/GAME.ZIP", shelf.Path("sets/GAME.ZIP"));
  Pack("sets", "7z a PACK1.7Z GAME.ZIP && bsdtar -cf PACK2.TAR GAME.ZIP && rm GAME.ZIP");
  fs::create_directories(shelf.Path("sets/SOLO"));
  WriteFileBytes(shelf.Path("sets/SOLO/DISKID.QVD"), DosLines(DiskId("SOLO")));
  Pack("sets", "zip -q -r " + Quote(root + "/SETS.ZIP") + " PACK1.7Z PACK2.TAR SOLO");
  WriteFileBytes(root + "/notes.txt", "to do\n");
  WriteFileBytes(root + "/GAMES/.keep", "");
  const auto [listed, status] = List();
  ASSERT_EQ(status, 0) << listed;
  std::vector<std::string> addresses;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    const std::string address = line.substr(0, line.find('\t'));
    addresses.push_back(address.substr(root.size() + 1));
    const auto [again, again_status] = Run("--list " + Quote(address));
    EXPECT_EQ(again, line + "\n") << address;
    EXPECT_EQ(again_status, 0) << address;
    const auto [report, check_status] = Run("--check --format json " + Quote(address));
    EXPECT_TRUE(report.starts_with("{\"disk\":\"" + address + "\",\"opened\":true")) << report;
    EXPECT_NE(check_status, 66) << report;
  }
  EXPECT_EQ(addresses, (std::vector<std::string>{"COLL.ISO/GAMES/ASTEROID.ZIP", "GAMES/CHESS.ZIP",
                                                 "GAMES/TIDES", "SETS.ZIP/PACK1.7Z/GAME.ZIP",
                                                 "SETS.ZIP/PACK2.TAR/GAME.ZIP", "SETS.ZIP/SOLO",
                                                 "UTILS/DISK1.IMG"}));
  // --check over the whole shelf names the disks so too, and passes over
  // the notes.
  const auto [reports, check_status] = Run("--check --format json " + Quote(root));
  EXPECT_NE(check_status, 66) << reports;
  EXPECT_EQ(reports.find("notes.txt"), std::string::npos) << reports;
  EXPECT_NE(reports.find("\"disk\":\"" + root + "/SETS.ZIP/PACK2.TAR/GAME.ZIP\""),
            std::string::npos);
  // The menu of a disk two archives down.
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root + "/SETS.ZIP/PACK1.7Z/GAME.ZIP"}, "/", env));
  ASSERT_TRUE(term.WaitForText(MenuPrompt)) << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("Disk GAME"));
  term.HangUp();
}

// Without a terminal, a collection is not scanned: the line comes at once,
// before any file of it is opened. A file that is no disk is opened once,
// and nothing is kept for it.
TEST_F(CollectionEndToEnd, NoScanWithoutATerminalAndOneOpenOfAFileThatIsNoDisk) {
  if (!RunCommand("strace -o /dev/null true")) GTEST_SKIP() << "no strace, or tracing refused";
  const std::string trace = shelf.Path("trace");
  // The leak checker of a sanitized build cannot run under a tracer.
  const std::string traced =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + Quote(trace) + " -e trace=openat ";
  const auto [said, status] = Run(Quote(root), traced);
  EXPECT_EQ(status, 1);
  EXPECT_NE(Errors().find("must be a terminal"), std::string::npos) << said;
  EXPECT_EQ(ReadFileBytes(trace).find("CHESS.ZIP"), std::string::npos);
  WriteFileBytes(shelf.Path("notes.txt"), "not a disk\n");
  for (const char* option : {"", "--check ", "--list "}) {
    const auto [notes, notes_status] = Run(option + Quote(shelf.Path("notes.txt")), traced);
    EXPECT_EQ(notes_status, 66) << option << notes;
    std::istringstream opens(ReadFileBytes(trace));
    int count = 0;
    for (std::string line; std::getline(opens, line);)
      count += line.find("notes.txt\"") != std::string::npos;
    EXPECT_EQ(count, 1) << option << ReadFileBytes(trace);
  }
  EXPECT_FALSE(fs::exists(cache.path() / "qvdmenu"));
}

// Where an unnamed file cannot be given a name (linkat refused, here by
// strace), the index is written under a made name instead, and it serves the
// next run: an image overwritten with noise of its size and time is not read.
TEST_F(CollectionEndToEnd, TheIndexIsKeptWhereAnUnnamedFileCannotBeNamed) {
  if (!RunCommand("strace -o /dev/null true")) GTEST_SKIP() << "no strace, or tracing refused";
  const auto [first, first_status] =
      // The leak checker of a sanitized build cannot run under a tracer.
      List(
          "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=linkat "
          "-e inject=linkat:error=EPERM ");
  EXPECT_EQ(first_status, 0);
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(cache.path() / "qvdmenu"))
    kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().ends_with(".index")) << kept[0];
  const std::string image = root + "/UTILS/DISK1.IMG";
  const auto time = fs::last_write_time(image);
  WriteFileBytes(image, std::string(fs::file_size(image), 'x'));
  fs::last_write_time(image, time);
  const auto [second, second_status] = List();
  EXPECT_EQ(second_status, 0);
  EXPECT_EQ(second, first);
}

TEST_F(CollectionEndToEnd, AFolderWithoutDisksGetsTheMissingLineAndTheCurrentFolderIsNotScanned) {
  const std::string empty = shelf.Path("EMPTY");
  fs::create_directories(empty + "/NOTHING");
  WriteFileBytes(empty + "/notes.txt", "not a disk\n");
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {empty}, "/", env));
  ASSERT_TRUE(term.WaitForText("(DISKID.QVD) Missing")) << term.ScreenText();
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(66));
  // No disk was found in it: no index is kept for it.
  auto indexes = [&] {
    if (!fs::exists(cache.path() / "qvdmenu")) return 0L;
    return static_cast<long>(
        std::distance(fs::directory_iterator(cache.path() / "qvdmenu"), fs::directory_iterator()));
  };
  EXPECT_EQ(indexes(), 0);
  // Started in the shelf with no DISK, the menu does not look for disks in
  // it; once it has ended, a line says how many there are, and how to list them.
  PtyTerminal here;
  ASSERT_TRUE(here.Start(ProgramUnderTest(), {}, root, env));
  ASSERT_TRUE(here.WaitForText("(DISKID.QVD) Missing")) << here.ScreenText();
  EXPECT_EQ(here.WaitForExit(), std::optional<int>(66));
  EXPECT_TRUE(
      here.ScreenHas("this folder holds 3 disks but none at its top; 'qvdmenu .' lists them"))
      << here.ScreenText();
  EXPECT_EQ(indexes(), 0);
}

// An archive without DISKID.QVD is opened once on the way to what it shows:
// the menu's missing-file line when the scan finds no disk in it, the file
// view when it is a described disk; both read the archive as the start
// opened it.
TEST_F(CollectionEndToEnd, AnArchiveWithoutADiskIdIsOpenedOnce) {
  if (!RunCommand("strace -o /dev/null true")) GTEST_SKIP() << "no strace, or tracing refused";
  struct Case {
    std::string zip, file, bytes, shown;
    int status;
  };
  const std::vector<Case> cases = {
      {"PLAIN.ZIP", "README.TXT", "no disk here\r\n", "(DISKID.QVD) Missing", 66},
      {"TIDE.ZIP", "FILE_ID.DIZ", "Tide Watch\r\n", "QUORVEL DISKERY Files", 0},
  };
  auto traced = env;
  traced.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // no leak checker under a tracer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    const std::string make = shelf.Path("make-" + c.zip);
    fs::create_directories(make);
    WriteFileBytes(make + "/" + c.file, c.bytes);
    const std::string zip = shelf.Path(c.zip);
    ASSERT_TRUE(RunCommand("cd " + Quote(make) + " && zip -q " + Quote(zip) + " " + c.file));
    const std::string trace = shelf.Path("trace");
    PtyTerminal run;
    ASSERT_TRUE(run.Start("strace",
                          {"-f", "-qq", "-o", trace, "-e", "trace=openat", ProgramUnderTest(), zip},
                          "/", traced));
    ASSERT_TRUE(run.WaitForText(c.shown)) << run.ScreenText();
    if (c.status == 0) run.Key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(run.WaitForExit(), std::optional<int>(c.status));
    std::istringstream opens(ReadFileBytes(trace));
    int count = 0;
    for (std::string line; std::getline(opens, line);)
      count += line.find(c.zip + "\"") != std::string::npos;
    EXPECT_EQ(count, 1) << ReadFileBytes(trace);
  }
}

// --check reads an archive of disks once for all the disks inside it, by
// however many workers, each disk's report as when it was opened alone.
TEST_F(CollectionEndToEnd, CheckOpensAnArchiveOfDisksOnceForAllItsDisks) {
  if (!RunCommand("strace -o /dev/null true")) GTEST_SKIP() << "no strace, or tracing refused";
  const std::string make = shelf.Path("make-set");
  fs::create_directories(make + "/FOLDER");
  WriteFileBytes(make + "/FOLDER/DISKID.QVD", DosLines(DiskId("FOLDER")));
  for (const char* name : {"ONE", "TWO", "THREE", "FOUR"}) {
    WriteZip(std::string(name) + ".ZIP", name);
    fs::rename(root + "/" + name + ".ZIP", make + "/" + name + ".ZIP");
  }
  ASSERT_TRUE(RunCommand("cd " + Quote(make) + " && bsdtar -czf " + Quote(root + "/SET.TGZ") +
                         " FOLDER ONE.ZIP TWO.ZIP THREE.ZIP FOUR.ZIP"));
  const std::string trace = shelf.Path("trace");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const auto [out, status] =
        Run("--check --jobs " + std::string(jobs) + " " + Quote(root),
            "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + Quote(trace) + " -e trace=openat ");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("8 disks checked: 0 with errors, 0 with warnings, 8 fine"),
              std::string::npos)
        << out;
    for (const char* name : {"SET.TGZ/FOLDER", "SET.TGZ/ONE.ZIP", "SET.TGZ/FOUR.ZIP"})
      EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
    std::istringstream opens(ReadFileBytes(trace));
    int count = 0;
    for (std::string line; std::getline(opens, line);)
      count += line.find("SET.TGZ\"") != std::string::npos;
    // The scan's open (none once the index has it) and the check's.
    EXPECT_LE(count, 2) << ReadFileBytes(trace);
    EXPECT_GE(count, 1) << ReadFileBytes(trace);
  }
}

// A collection given as "." is titled by its folder's name.
TEST_F(CollectionEndToEnd, TheCurrentFolderAsACollectionIsTitledByItsName) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {"."}, root, env));
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("SHELF")) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

// A cache folder that others may write to: --list, --check and the browser
// still take every disk, say in one line that the cache is not used, and
// write nothing there.
TEST_F(CollectionEndToEnd, ACacheFolderOthersMayWriteToIsSaidAndNotUsed) {
  const fs::path folder = cache.path() / "qvdmenu";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  const std::string line =
      "qvdmenu: the cache folder " + folder.string() + " can be written by others; it is not used";
  // The command's standard output and error, and whether it ended with 0.
  const auto run = [&](const std::string& option, std::string& out, std::string& err) {
    const std::string command = "XDG_CACHE_HOME=" + Quote(cache.path().string()) + " " +
                                Quote(ProgramUnderTest()) + " " + option + " " + Quote(root) +
                                " >" + Quote(shelf.Path("out")) + " 2>" + Quote(shelf.Path("err"));
    const int status = std::system(command.c_str());
    out = ReadFileBytes(shelf.Path("out"));
    err = ReadFileBytes(shelf.Path("err"));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  std::string out, err;
  EXPECT_TRUE(run("--list", out, err));
  EXPECT_EQ(err, line + "\n");
  std::istringstream listed(out);
  std::string row;
  int rows = 0;
  while (std::getline(listed, row)) ++rows;
  EXPECT_EQ(rows, 3);
  run("--check", out, err);
  EXPECT_EQ(err, line + "\n");
  for (const char* disk : {"TIDES", "CHESS.ZIP", "DISK1.IMG"})
    EXPECT_NE(out.find(disk), std::string::npos) << disk << "\n" << out;
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root}, "/", env));
  ASSERT_TRUE(term.WaitForText("3 disks")) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
  // Once the browser has left, the line is there above the prompt, wrapped.
  std::string screen;
  for (int r = 0; r < term.rows(); ++r) screen += term.RowText(r);
  EXPECT_NE(screen.find(line), std::string::npos) << term.ScreenText();
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace qvd
