// The menu shell on the scripted machine: start-up, menu, dialogs, the description file.
#include "shell/shell.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_folder.h"
#include "expected_output.h"
#include "page_picture.h"
#include "scripted_machine.h"

namespace qvd {
namespace {

// Runs the menu shell on a scripted machine and checks the pages it draws. A test writes
// DISKID.QVD into a folder, queues keys, and calls RunUntilScriptEnds, which gives no value when
// the keys run out and the exit status when the program ends by itself. The machine keeps a copy
// of the page at each key read, including the last read that finds the script empty, so a script
// of n keys that stays in the menu leaves n + 1 pages. Tests compare those pages, or the page
// shown at the end, as text and as attribute letters.
const std::vector<std::string> SampleInfo = {
    "Disk 1187: Games",      // 16 characters
    "Twenty Char Heading2",  // 20 characters
    "for the IBM PC and compatibles",
    "README.TXT",
    "PLAY",
    "MANUAL.DOC",
};

// The order of the members matters: machine is built from disk's path and p from machine, and C++
// initialises members in the order they are declared. SetUp comes after all three, so the
// description file is written when p already exists and has to be read during the run, not while
// Program is constructed.
struct ShellFixture : ::testing::Test {
  DiskFolder disk;
  ScriptedMachine machine{disk.path()};
  Program p{machine};

  void SetUp() override { disk.WriteLines("DISKID.QVD", SampleInfo); }
  // Runs the menu on the script until it runs out of keys.
  std::optional<int> Run() { return RunUntilScriptEnds(p); }
  const uint8_t* Page() { return machine.ShownPage(); }
  std::vector<uint8_t> KeyPage(std::size_t i) { return machine.key_pages.at(i); }
};

// The sample headings have even lengths that are easy to place: heading 1 has 16 characters and
// starts at column 40 - 8 = 32, while heading 2 grows from 20 to 24 with its padding and starts at
// 40 - 12 = 28.
TEST_F(ShellFixture, StartUpShowsTheTitleBoxAndTheMenu) {
  EXPECT_EQ(Run(), std::nullopt);
  // No key is queued, so the one page is from the read that finds the script empty, with the menu
  // fully drawn.
  ASSERT_EQ(machine.key_pages.size(), 1u);
  // The title box and the menu: tests/expected/menu_text.txt, menu_attrs.txt.
  const std::string text = PageText(Page(), 1, 25);
  EXPECT_EQ(text, ExpectedOutput("menu_text.txt", text));
  const std::string attrs = PageAttrs(Page(), 1, 25);
  EXPECT_EQ(attrs, ExpectedOutput("menu_attrs.txt", attrs));
  EXPECT_TRUE(CursorHidden(machine));
}

// The bar's row and the help lines for each item.
struct BarCase {
  const char* name;
  std::vector<uint8_t> scans;  // extended keys pressed in the menu
  int item;
  const char* help23;
};

TEST_F(ShellFixture, TheBarMovesAndWrapsWithItsHelpLines) {
  const BarCase cases[] = {
      {"down", {ScanDown}, 2, " This option provides you with the necessary      "},
      {"up from the first wraps", {ScanUp}, 5, " This option exits this Menu, and returns you to "},
      {"down from the last wraps",
       {ScanUp, ScanDown},
       1,
       " This option is used to display a README File, if "},
      {"three down",
       {ScanDown, ScanDown, ScanDown},
       4,
       " This option will print an Order Form so that you "},
      {"other scan codes do nothing",
       {ScanDown, 0x4B, 0x3B, ScanPgDn},
       2,
       " This option provides you with the necessary      "},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder, machine and Program, because MenuChoice and the page stay as
    // the last key left them and every case counts its moves from item 1.
    DiskFolder d;
    d.WriteLines("DISKID.QVD", SampleInfo);
    ScriptedMachine m(d.path());
    Program prog(m);
    for (uint8_t scan : c.scans) m.Scan(scan);
    EXPECT_EQ(RunUntilScriptEnds(prog), std::nullopt) << c.name;
    EXPECT_EQ(prog.shell.MenuChoice, c.item) << c.name;
    const uint8_t* page = m.ShownPage();
    for (int item = 1; item <= 5; ++item) {
      // Item n has its bar on row 2n + 8, so item 1 is on row 10 and item 5 on row 18. Offset 28
      // with length 22 is columns 29 to 50. Checking all five rows also proves that the bar was
      // taken off the items it passed.
      const std::string bar = PageAttrs(page, item * 2 + 8, item * 2 + 8).substr(28, 22);
      EXPECT_EQ(bar, std::string(22, item == c.item ? 'r' : '.')) << c.name << " item " << item;
    }
    std::string row23 = PageText(page, 23, 23);
    // Page text drops the blanks at the end of a row, but the expected lines keep theirs. The size
    // less 15 (14 columns before the text and the line end) is the length shown from column 15,
    // and the expected text is cut to it.
    EXPECT_EQ(row23.substr(14), std::string(c.help23).substr(0, row23.size() - 15) + "\n")
        << c.name;
  }
}

TEST_F(ShellFixture, ItemFiveLeavesColumn64OfTheLongerHelpLines) {
  machine.Scan(ScanUp);
  Run();
  // Item 5's text for row 23 has 49 characters and fills columns 15 to 63, while item 1's has 50
  // and reaches column 64. That last cell therefore keeps the blank and the bar colour from item
  // 1, which makes 50 coloured columns.
  EXPECT_EQ(PageAttrs(Page(), 23, 23), std::string(14, '.') + std::string(50, 'r') + "\n");
  EXPECT_EQ(CharAt(Page(), 23, 64), ' ');
  EXPECT_EQ(PageText(Page(), 24, 24), "               the DOS prompt.\n");
}

TEST_F(ShellFixture, KeysThatDoNothingInTheMenu) {
  // Eight plain keys and three extended ones make 11 reads, and the read that finds the script
  // empty makes 12. ESC is among them: it closes dialogs but does not leave the menu.
  machine.Text("aZ7 q\x1B\x08\t").Scan(0x4B).Scan(0x3B).Scan(ScanHome);
  Run();
  ASSERT_EQ(machine.key_pages.size(), 12u);  // an extended key is one read
  for (std::size_t i = 1; i < machine.key_pages.size(); ++i) {
    EXPECT_EQ(machine.key_pages[i], machine.key_pages[0]) << "after key " << i;
  }
  EXPECT_EQ(p.shell.MenuChoice, 1);
}

// Opens the item's dialog, reads a few ignored keys, and closes it with ESC.
struct DialogCase {
  const char* name;
  int item;
  std::vector<std::string> info;
  int first_row, last_row;
  const char* picture;  // rows first_row..last_row while the dialog is open
};

TEST_F(ShellFixture, DialogsShowTheirTextAndCloseBackToTheSamePage) {
  // Entries 3 and 5 are the README and manual names. The README counts as absent only as "NONE",
  // while the manual may also be "None", so the two spellings here cover both rules.
  std::vector<std::string> no_files = SampleInfo;
  no_files[3] = "NONE";
  no_files[5] = "None";
  const DialogCase cases[] = {
      {"execute", 2, SampleInfo, 8, 21,
       "         ╒═╡ Execute Main Program ╞══════════════════════════════════╕\n"
       "         │                                                           │\n"
       "         │                                                           │\n"
       "         │   To start the Main Program, after exiting this Menu,     │\n"
       "         │   complete the following steps :                          │\n"
       "         │                                                           │\n"
       "         │    *  Place the Diskette in Drive A                       │\n"
       "         │                                                           │\n"
       "         │    *  Log onto Drive A by typing :   A:                   │\n"
       "         │                                                           │\n"
       "         │    *  At the A> prompt, type : PLAY                       │\n"
       "         │                                                           │\n"
       "         │                                                           │\n"
       "         ╘═════╡ Touch <ESC> To Continue ╞═══════════════════════════╛\n"},
      {"no readme", 1, no_files, 10, 14,
       "│          This diskette does NOT contain a README File that can               │\n"
       "│                                                                              │\n"
       "│          be displayed here.                                                  │\n"
       "│                                                                              │\n"
       "│          Touch <ESC> To Continue                                             │\n"},
      {"no manual", 3, no_files, 6, 10,
       "     ╘═══╒═╡ Print User Documentation ╞══════════════════════════════╕═══╛\n"
       "         │                                                           │\n"
       "         │ Sorry, but there was no User Manual provided on this disk │\n"
       "         │                                                           │\n"
       "         │ Touch <ESC> To Continue                                   │\n"},
  };
  for (const auto& c : cases) {
    DiskFolder d;
    d.WriteLines("DISKID.QVD", c.info);
    ScriptedMachine m(d.path());
    Program prog(m);
    for (int i = 1; i < c.item; ++i) m.Scan(ScanDown);
    // Enter opens the dialog, the next four keys must be ignored, and the final ESC closes it. For
    // item 2 that is one Down and six keys, so there are 8 pages: page 1 is the menu with the bar
    // on item 2, page 2 the open dialog, page 6 the dialog as ESC is read, and page 7 the menu
    // again.
    m.Key(KeyEnter).Key('x').Scan(ScanDown).Scan(KeyEsc).Key(KeyEnter).Key(KeyEsc);
    EXPECT_EQ(RunUntilScriptEnds(prog), std::nullopt) << c.name;
    // One read per key; the read for 'x' sees the open dialog.
    const std::size_t open_at = static_cast<std::size_t>(c.item);
    ASSERT_EQ(m.key_pages.size(), open_at + 6) << c.name;
    EXPECT_EQ(PageText(m.key_pages[open_at].data(), c.first_row, c.last_row), c.picture) << c.name;
    // Ignored keys (an extended key whose scan code is 27 among them) leave
    // the dialog as it is; ESC brings back the menu exactly.
    EXPECT_EQ(m.key_pages[open_at + 4], m.key_pages[open_at]) << c.name;
    EXPECT_EQ(m.key_pages[open_at + 5], m.key_pages[open_at - 1]) << c.name;
    // Two windows are open while the menu is up, so a depth of 2 shows that the dialog's own
    // window was closed and not just painted over.
    EXPECT_EQ(prog.windows.WindowDepth, 2) << c.name;
  }
}

TEST_F(ShellFixture, TheExecutePromptSitsInTheFrameInBlackOnGrey) {
  machine.Scan(ScanDown).Key(KeyEnter);
  Run();
  // The row divides as 9 columns outside the frame, 7 of frame (10 to 16), 25 of prompt (17 to 41)
  // and 29 of frame (42 to 70), which ends at ExecuteRight.
  EXPECT_EQ(PageAttrs(Page(), 21, 21), std::string(9, '.') + std::string(7, 'w') +
                                           std::string(25, 'r') + std::string(29, 'w') + "\n");
}

TEST_F(ShellFixture, ExitClearsTheScreenAndShowsTheCursor) {
  // Up from item 1 wraps to item 5, Exit. The run then gives status 0 instead of no value, because
  // the program ends before the script does.
  machine.Scan(ScanUp).Key(KeyEnter);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PageText(Page(), 1, 25),
            "Thank-you for making THE QUORVEL DISKERY your choice in ShareWare !\n" +
                std::string(24, '\n'));
  EXPECT_EQ(PageAttrs(Page(), 1, 1), std::string(80, 'w') + "\n");
  EXPECT_EQ(PageAttrs(Page(), 25, 25), std::string(80, 'w') + "\n");
  EXPECT_FALSE(CursorHidden(machine));
  EXPECT_EQ(machine.BiosData(BiosCursorStart), 0x06);
  EXPECT_EQ(p.windows.WindowDepth, 0);
}

// No file, and a name that is not a regular file (a FIFO with no writer,
// whose open must not wait, or a folder).
TEST(ShellStart, AMissingDescriptionFileStopsWithItsLine) {
  for (const char* kind : {"missing", "FIFO", "folder"}) {
    DiskFolder disk;
    disk.Write("README.TXT", "x\r\n");
    const std::filesystem::path name = disk.path() / "DISKID.QVD";
    // The string_view makes this compare characters; two plain const char pointers would be
    // compared by address.
    if (kind == std::string_view("FIFO")) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    }
    if (kind == std::string_view("folder")) std::filesystem::create_directory(name);
    ScriptedMachine machine(disk.path());
    Program p(machine);
    EXPECT_EQ(RunUntilScriptEnds(p), 66) << kind;
    // The program must stop before it asks for a key, so no page was recorded.
    EXPECT_TRUE(machine.key_pages.empty());
    EXPECT_EQ(PageText(machine.ShownPage(), 1, 2),
              "QUORVEL DISKERY Menu Data File (DISKID.QVD) Missing\n\n");
    EXPECT_EQ(PageAttrs(machine.ShownPage(), 1, 25), std::string(25, '\n'));
    EXPECT_FALSE(CursorHidden(machine));
  }
}

TEST(ShellStart, DescriptionFileVariants) {
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
    // Heading 2 is expected with its padding, so an absent one is four blanks. With 254 characters
    // it would be 2 + 254 + 2 = 258, and the cut to 255 leaves two blanks and 253 letters. The
    // rest of an overlong line is dropped and does not run on into the next field.
    DiskInfo expected;
  } cases[] = {
      {"four lines",
       "DISKID.QVD",
       DosLines({"H1", "H2", "H3", "README.TXT"}),
       {"H1", "  H2  ", "H3", "README.TXT", "", ""}},
      {"lower-case name",
       "diskid.qvd",
       DosLines({"a", "b", "c", "d", "e", "f", "ignored"}),
       {"a", "  b  ", "c", "d", "e", "f"}},
      {"long line cut",
       "DiskId.Qvd",
       DosLines({std::string(300, 'L'), "b", "c", "d", "e", "f"}),
       {std::string(255, 'L'), "  b  ", "c", "d", "e", "f"}},
      {"padded heading cut at 255",
       "DISKID.QVD",
       DosLines({"a", std::string(254, 'M'), "c", "d", "e", "f"}),
       {"a", "  " + std::string(253, 'M'), "c", "d", "e", "f"}},
      {"empty", "DISKID.QVD", "", {"", "    ", "", "", "", ""}},
      {"all NUL, no line end",
       "DISKID.QVD",
       std::string(1000, '\0'),
       {std::string(255, '\0'), "    ", "", "", "", ""}},
      {"one 10 MB line",
       "DISKID.QVD",
       std::string(10 << 20, 'x'),
       {std::string(255, 'x'), "    ", "", "", "", ""}},
      {"Ctrl-Z inside",
       "DISKID.QVD",
       "a\r\nb\x1A" + DosLines({"c", "d", "e", "f"}),
       {"a", "  b  ", "", "", "", ""}},
      {"binary",
       "DISKID.QVD",
       std::string("\xFF\x01\r\r\n\n\x80\t\x1B[2J\x1A\r\n", 15),
       {"\xFF\x01", "    ", "", "\x80\t\x1B[2J", "", ""}},
  };
  for (const auto& c : cases) {
    DiskFolder disk;
    disk.Write(c.file_name, c.bytes);
    ScriptedMachine machine(disk.path());
    Program p(machine);
    // Even an empty or binary description starts the menu, which then waits for keys; status 66 is
    // for a file that cannot be read at all.
    EXPECT_EQ(RunUntilScriptEnds(p), std::nullopt) << c.name;
    const DiskInfo& d = p.shell.Disk;
    EXPECT_EQ(d.Heading1, c.expected.Heading1) << c.name;
    EXPECT_EQ(d.Heading2, c.expected.Heading2) << c.name;
    EXPECT_EQ(d.Heading3, c.expected.Heading3) << c.name;
    EXPECT_EQ(d.ReadmeName, c.expected.ReadmeName) << c.name;
    EXPECT_EQ(d.StartCommand, c.expected.StartCommand) << c.name;
    EXPECT_EQ(d.ManualName, c.expected.ManualName) << c.name;
  }
}

TEST(ShellStart, AnEmptyStartCommandEndsTheInstructionAfterType) {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD", {"H1", "H2", "H3", "README.TXT"});
  ScriptedMachine machine(disk.path());
  Program p(machine);
  machine.Scan(ScanDown).Key(KeyEnter);
  RunUntilScriptEnds(p);
  // Only four lines are given, so the start command is empty and the row shows the bare prompt,
  // with the frame's right side still in column 70.
  EXPECT_EQ(PageText(machine.ShownPage(), 18, 18),
            "         │    *  At the A> prompt, type :                            │\n");
}

TEST(ShellStart, TheInstructionLineKeepsItsFirst255Characters) {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD", {"H1", "H2", "H3", "README.TXT", std::string(300, 'S')});
  ScriptedMachine machine(disk.path());
  Program p(machine);
  machine.Scan(ScanDown).Key(KeyEnter);
  RunUntilScriptEnds(p);
  // 29 + 226 characters from row 18, column 14: they end on row 21 under the
  // prompt, and the frame's bottom right of it stays.
  std::string frame_end;
  // The frame character takes several bytes in UTF-8, so it cannot be repeated with std::string's
  // count and char constructor.
  for (int i = 0; i < 27; ++i) frame_end += "═";
  // Row 18 takes 67 characters from column 14, rows 19 and 20 take 80 each, and the last 28 of the
  // 255 land in columns 1 to 28 of row 21. The prompt with its frame ends covers columns 16 to 42,
  // so 15 of them remain visible.
  EXPECT_EQ(PageText(machine.ShownPage(), 21, 21),
            std::string(15, 'S') + "╡ Touch <ESC> To Continue ╞" + frame_end + "╛\n");
}

TEST(ShellStart, AHeadingWiderThanTheScreenStaysOnItsRow) {
  DiskFolder disk;
  const std::string wide = std::string(40, 'A') + std::string(60, 'B');
  disk.WriteLines("DISKID.QVD", {wide, "H2", "H3", "NONE", "GO", "NONE"});
  ScriptedMachine machine(disk.path());
  Program p(machine);
  RunUntilScriptEnds(p);
  // 100 characters would start at column 40 - 50 = -10, so the first 80 are shown from column 1:
  // all 40 A's and 40 of the B's.
  EXPECT_EQ(PageText(machine.ShownPage(), 3, 3), wide.substr(0, 80) + "\n");
  // Columns 1 to 5 of row 4 lie left of the title box, where the heading's other 20 characters
  // would show if they wrapped.
  EXPECT_EQ(PageText(machine.ShownPage(), 4, 4).substr(0, 5), "     ");
}

}  // namespace
}  // namespace qvd
