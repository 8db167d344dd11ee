// Described disks with the real binary in a terminal emulator: a disk named
// alone opens its file view, and the README viewer from there; a shelf with
// a FILES.BBS lists its disks by their descriptions; the archives are made
// by zip and 7z with real FILE_ID.DIZ and DESC.SDI files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "disk_folder.h"
#include "dos_e2e_kit.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

constexpr const char* FilesTitle = "QUORVEL DISKERY Files";

// SetUp lays out five disks under SHELF, and a test picks one by path or lists the whole shelf.
// gtest makes a new fixture for each test, so a disk that one test adds, such as TOUCH.ZIP, does
// not change the count or rows another expects.
class DescribedEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = shelf.Path("SHELF");
    // Makes SHELF and GAMES in one call; it must come before Pack, whose tools write their
    // archives straight into GAMES.
    fs::create_directories(root + "/GAMES");
    // A FILE_ID.DIZ coloured for a terminal, as many are.
    Pack("zip", "GAMES/TIDE.ZIP",
         {{"FILE_ID.DIZ",
           "\x1b[1;33mTIDE WATCH v2.1\x1b[0m\r\nTide tables for 300 ports\r\n"
           "Shareware $15\r\nRun TIDE.EXE\r\n"},
          {"README.TXT", "Read me first\r\nThe second line\r\n"},
          {"TIDE.EXE", std::string("MZ\x90\0", 4)},
          {"DATA/PORTS.DAT", "x"}});
    Pack("7z", "GAMES/CHESS.7Z", {{"DESC.SDI", "Chess in 3D\r\n"}, {"CHESS.EXE", "MZ"}});
    // Nothing inside LETTERS.ZIP describes it: its description comes only from its line in
    // FILES.BBS below.
    Pack("zip", "GAMES/LETTERS.ZIP", {{"LETTERS.EXE", "MZ"}});
    Pack("zip", "GAMES/PLAIN.ZIP", {{"PLAIN.TXT", "nothing to run\r\n"}});
    // The line that starts with blanks and a bar carries on the entry above it, so LETTERS.ZIP has
    // two lines of description: "Letter writer" and "for DOS 3.3".
    WriteFileBytes(root + "/GAMES/FILES.BBS", "LETTERS.ZIP  Letter writer\r\n  | for DOS 3.3\r\n");
    fs::create_directories(root + "/MENU");
    WriteFileBytes(root + "/MENU/DISKID.QVD", DosLines({"Disk MENU", "MENU heading 2",
                                                        "MENU heading 3", "NONE", "GO", "NONE"}));
    // The cache folder lies outside SHELF, so nothing the program saves there can turn up among
    // the disks.
    env = {{"XDG_CACHE_HOME", cache.path().string()}};
  }

  // Writes the files to a folder of their own and runs the tool from inside it, so the names in
  // the archive start at its root. `place` is relative to SHELF and its folder must exist. A
  // `tool` other than "zip" means 7z. A failed ASSERT ends only Pack: the test is marked failed,
  // but its caller runs on.
  void Pack(const std::string& tool, const std::string& place, const std::vector<TestFile>& files) {
    DiskFolder make;
    for (const TestFile& f : files) make.Write(f.name, f.bytes);
    const std::string in = "cd " + Quote(make.path().string()) + " && ";
    const std::string to = Quote(root + "/" + place);
    ASSERT_TRUE(RunCommand(tool == "zip" ? in + "zip -q -r " + to + " ."
                                         : in + "7z a -bd -bso0 " + to + " ."));
  }

  // Members are destroyed in reverse order, so the terminal goes before the folders its program
  // was started on.
  DiskFolder shelf, cache;
  std::string root;
  Env env;
  PtyTerminal term;
};

TEST_F(DescribedEndToEnd, ADescribedDiskAloneOpensItsFileViewAndItsTextInTheViewer) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root + "/GAMES/TIDE.ZIP"}, "/", env));
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  // The title is centred in 80 columns: 15 characters leave 65, so it starts at column 32.
  EXPECT_EQ(term.TextAt(1, 32, 15), "TIDE WATCH v2.1");
  EXPECT_TRUE(term.ScreenHas("Tide tables for 300 ports"));
  EXPECT_TRUE(term.ScreenHas("Shareware $15"));
  // A terminal swallows a whole colour sequence, but if only its ESC byte were dropped, the rest
  // would stand on the screen as this text.
  EXPECT_FALSE(term.ScreenHas("[1;33m"));
  // As DOS lists them: the folder first.
  EXPECT_EQ(term.TextAt(6, 5, 12), "DATA        ");
  // Names are set out in 12 columns, as DOS does: eight for the name, a blank, three for the
  // extension. FILE_ID has seven letters, so two blanks come before DIZ.
  EXPECT_EQ(term.TextAt(7, 5, 12), "FILE_ID  DIZ");
  EXPECT_EQ(term.TextAt(8, 5, 12), "README   TXT");
  EXPECT_EQ(term.TextAt(9, 5, 12), "TIDE     EXE");
  EXPECT_EQ(ListBarRow(term), 6);
  // From DATA on row 6, two steps down reach README.TXT on row 8, where the bar must be again
  // after the viewer closes.
  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("README File")) << term.ScreenText();
  EXPECT_EQ(term.TextAt(1, 1, 13), "Read me first");
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  EXPECT_EQ(ListBarRow(term), 8);
  // Another file: a line says what it is.
  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_ENTER);
  // TIDE.EXE holds M, Z, 0x90 and a zero byte. SetUp gives the length 4 outright, since a string
  // made from the bare literal would stop at the zero and hold three bytes.
  ASSERT_TRUE(term.WaitForText("a DOS program, 4 bytes")) << term.ScreenText();
  // The whole description behind F2.
  term.Key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  // This can't match the list's own row, which shows the name as "TIDE     EXE", without a dot.
  ASSERT_TRUE(term.WaitForText("Run TIDE.EXE")) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  // The first ESC closes the description and the second leaves the program; waiting between them
  // shows that the first has been acted on.
  ASSERT_TRUE(term.WaitUntil([&] { return !term.ScreenHas("Run TIDE.EXE"); }));
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
  EXPECT_EQ(term.RowText(0), ThankYou + std::string(80 - 67, ' '));
}

TEST_F(DescribedEndToEnd, A7zWithDescSdiAloneOpensItsFileView) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root + "/GAMES/CHESS.7Z"}, "/", env));
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("Chess in 3D"));
  EXPECT_EQ(term.TextAt(6, 5, 12), "CHESS    EXE");
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

// An unpacked game named with -C: one described disk whose folder of more
// programs is a folder of it, not a disk of its own.
TEST_F(DescribedEndToEnd, AFolderWithProgramsAloneOpensItsFileView) {
  const std::string game = shelf.Path("GAME");
  fs::create_directories(game + "/DATA");
  WriteFileBytes(game + "/GAME.EXE", "MZ");
  WriteFileBytes(game + "/DATA/SETUP.EXE", "MZ");
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {"-C", game}, "/", env));
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  EXPECT_EQ(term.TextAt(6, 5, 12), "DATA        ");
  EXPECT_EQ(term.TextAt(7, 5, 12), "GAME     EXE");
  // The bar starts on the first row, DATA, so Enter goes into the folder.
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("A:\\DATA ")) << term.ScreenText();
  EXPECT_EQ(term.TextAt(6, 5, 12), "..          ");
  EXPECT_EQ(term.TextAt(7, 5, 12), "SETUP    EXE");
  term.Key(VTERM_KEY_BACKSPACE);
  // Row 6 is ".." inside the folder and DATA outside it, so its change shows that Backspace has
  // gone back up.
  ASSERT_TRUE(term.WaitUntil([&] { return term.TextAt(6, 5, 12) == "DATA        "; }))
      << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

// Neither a description nor a program: the menu's line and 66, as before.
TEST_F(DescribedEndToEnd, AnArchiveWithNeitherKeepsTheMissingFileLine) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root + "/GAMES/PLAIN.ZIP"}, "/", env));
  // No key is sent: the program has to end by itself.
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(66));
  EXPECT_EQ(term.TextAt(0, 0, 51), "QUORVEL DISKERY Menu Data File (DISKID.QVD) Missing");
}

TEST_F(DescribedEndToEnd, TheBrowserListsDescriptionsAndOpensFileViews) {
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {root}, "/", env));
  // Four archives in GAMES and the folder MENU make five; FILES.BBS is not counted as a disk.
  ASSERT_TRUE(term.WaitForText("5 disks")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText(ListPrompt));
  // Rows 5 to 9 follow the disks' places, not their descriptions: GAMES/CHESS.7Z comes first and
  // MENU last, although "Disk MENU" would sort before "Letter writer".
  EXPECT_EQ(term.TextAt(5, 4, 11), "Chess in 3D");
  EXPECT_EQ(term.TextAt(6, 4, 13), "Letter writer");
  // The text is 15 characters long, and the 26 blanks after it check that nothing else stands in
  // the 41 columns.
  EXPECT_EQ(term.TextAt(7, 4, 41), "(no DISKID.QVD)                          ");
  EXPECT_EQ(term.TextAt(8, 4, 15), "TIDE WATCH v2.1");
  EXPECT_EQ(term.TextAt(9, 4, 9), "Disk MENU");
  term.Key(VTERM_KEY_DOWN);
  // The second line of the description appears once the bar is on LETTERS.ZIP, so Enter is sent
  // only after the move has taken effect.
  ASSERT_TRUE(term.WaitForText("for DOS 3.3")) << term.ScreenText();
  // Enter on a described disk: its file view; ESC: the list at the same disk.
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  EXPECT_EQ(term.TextAt(6, 5, 12), "LETTERS  EXE");
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  EXPECT_EQ(ListBarRow(term), 6);
  // F3 on a menu disk: its files.
  term.Key(VTERM_KEY_END);
  // End has put the bar on MENU, the last disk, whose file view lists DISKID.QVD like any other
  // file.
  term.Key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)));
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  EXPECT_EQ(term.TextAt(6, 5, 12), "DISKID   QVD");
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitForText(ListPrompt)) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
}

TEST_F(DescribedEndToEnd, ListGivesTheKindDescribed) {
  const std::string out = shelf.Path("list.out");
  // Only standard output goes to the file, which is compared whole below; list.out lies beside
  // SHELF, outside the folder being listed.
  const int status = std::system(("XDG_CACHE_HOME=" + Quote(cache.path().string()) + " " +
                                  Quote(ProgramUnderTest()) + " --list --format json " +
                                  Quote(root + "/GAMES") + " >" + Quote(out))
                                     .c_str());
  // WEXITSTATUS means something only after a normal exit, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string games = root + "/GAMES/";
  // One object a line, in order of name, with `place` relative to the folder listed. PLAIN.ZIP has
  // an error in its row, yet the exit status is still 0.
  EXPECT_EQ(
      ReadFileBytes(out),
      "{\"path\":\"" + games +
          "CHESS.7Z\",\"place\":\"CHESS.7Z\",\"kind\":\"described\",\"description\":[\"Chess in 3D\"],"
          "\"programs\":[\"CHESS.EXE\"]}\n"
          "{\"path\":\"" +
          games +
          "LETTERS.ZIP\",\"place\":\"LETTERS.ZIP\",\"kind\":\"described\",\"description\":[\"Letter writer\","
          "\"for DOS 3.3\"],\"programs\":[\"LETTERS.EXE\"]}\n"
          "{\"path\":\"" +
          games +
          "PLAIN.ZIP\",\"place\":\"PLAIN.ZIP\",\"kind\":\"archive\",\"error\":\"no DISKID.QVD\"}\n"
          "{\"path\":\"" +
          games +
          "TIDE.ZIP\",\"place\":\"TIDE.ZIP\",\"kind\":\"described\",\"description\":[\"TIDE WATCH v2.1\","
          "\"Tide tables for 300 ports\",\"Shareware $15\",\"Run TIDE.EXE\"],"
          "\"programs\":[\"TIDE.EXE\"]}\n");
}

// With --dos, Enter on a program of a described disk runs it in DOSBox
// (headless, in its box) on the kept copy as drive A:, and the file view
// comes back when DOSBox ends.
TEST_F(DescribedEndToEnd, WithDosEnterOnAProgramRunsItInDosbox) {
  if (!fs::exists("/usr/bin/dosbox")) GTEST_SKIP() << "no dosbox";
  Pack("zip", "TOUCH.ZIP",
       {{"FILE_ID.DIZ", "Touch: one byte a run\r\n"},
        {"RUN.BAT", "TOUCH\r\nEXIT\r\n"},
        {"TOUCH.COM", dos_e2e::TouchCom}});
  // HOME and the data folder are set inside the test's own folder, which is where KeptFolder then
  // looks for the disk's copy.
  Env dos_env = env;
  dos_env.insert(dos_env.end(), dos_e2e::Headless.begin(), dos_e2e::Headless.end());
  dos_env.push_back({"HOME", shelf.Path("home")});
  dos_env.push_back({"XDG_DATA_HOME", shelf.Path("data")});
  ASSERT_TRUE(term.Start(ProgramUnderTest(), {"--dos", root + "/TOUCH.ZIP"}, "/", dos_env,
                         dos_e2e::NoDisplay));
  ASSERT_TRUE(term.WaitForText(FilesTitle)) << term.ScreenText();
  EXPECT_EQ(term.TextAt(7, 5, 12), "RUN      BAT");
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitForText("A DOS program: Enter runs it in DOSBox")) << term.ScreenText();
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitUntil(
      [&] {
        // The title is already on the screen when Enter is sent, so alone it would end the wait at
        // once. The "are kept in" line is sought in all the output so far, as the file view may
        // have covered it.
        return term.Output().find("are kept in") != std::string::npos && term.ScreenHas(FilesTitle);
      },
      Ms(30000)))
      << term.Output();
  // Each run of TOUCH.COM adds one byte, so a single X shows that RUN.BAT ran once.
  EXPECT_EQ(dos_e2e::KeptOut(dos_e2e::KeptFolder(shelf.Path("data"))), "X");
  EXPECT_NE(term.Output().find("RUN.BAT: runs in DOSBox; the disk's files come back when it ends"),
            std::string::npos);
  EXPECT_EQ(ListBarRow(term), 7);
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
  // Kept with the disk's copy: the next start has the bar on the program.
  PtyTerminal again;
  ASSERT_TRUE(again.Start(ProgramUnderTest(), {"--dos", root + "/TOUCH.ZIP"}, "/", dos_env,
                          dos_e2e::NoDisplay));
  ASSERT_TRUE(again.WaitForText(FilesTitle)) << again.ScreenText();
  // No key has been sent to this second terminal: the bar is on row 7, RUN.BAT, from the start,
  // where the first start needed a step down to reach it.
  EXPECT_EQ(again.Cell(7, 4).bg, Grey) << again.ScreenText();
  again.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(again.WaitForExit(), std::optional<int>(0));
}

}  // namespace
}  // namespace qvd
