// The real binary in an 80 x 25 terminal emulator: what a person sees of
// the menu, how it answers the keys, and how it gives the terminal back.
#include <gtest/gtest.h>

#include <signal.h>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"

namespace qvd {
namespace {

std::string Repeat(const char* glyph, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += glyph;
  return out;
}

class MenuEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.WriteLines("DISKID.QVD", {"Heading One Games", "The Best Shareware", "Volume 3",
                                   "README.TXT", "GO", "MANUAL.DOC"});
  }
  // Expects cells [col, col + width) of a row (0-based) in these colours.
  void ExpectColours(int row, int col, int width, int fg, int bg) {
    for (int c = col; c < col + width; ++c) {
      const TermCell cell = term.Cell(row, c);
      EXPECT_EQ(cell.fg, fg) << "row " << row << " col " << c;
      EXPECT_EQ(cell.bg, bg) << "row " << row << " col " << c;
    }
  }
  // Expects the terminal as a shell wants it back: cursor shown, cursor keys
  // and paste in their normal modes.
  void ExpectTerminalRestored() {
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(term.LastPrivateMode(1), std::optional<bool>(false));     // cursor keys
    EXPECT_EQ(term.LastPrivateMode(2004), std::optional<bool>(false));  // bracketed paste
    EXPECT_EQ(term.LastPrivateMode(1007), std::optional<bool>(false));  // alternate scroll
  }

  DiskFolder disk;
  PtyTerminal term;
};

TEST_F(MenuEndToEnd, StartShowsTitleBoxMenuBarAndHelpInThePcColours) {
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  EXPECT_EQ(term.RowText(0),
            "     ╒═╡ The QUORVEL DISKERY presents ╞" + Repeat("═", 34) + "╕      ");
  ExpectColours(0, 5, 69, White, Black);
  // Heading 2 padded to "  The Best Shareware  " and centred at column 29.
  EXPECT_EQ(term.TextAt(3, 28, 22), "  The Best Shareware  ");
  ExpectColours(3, 28, 22, White, Grey);
  ExpectColours(3, 27, 1, White, Black);
  ExpectColours(2, 31, 17, White, Black);  // heading 1
  ExpectColours(4, 35, 8, Grey, Black);    // heading 3
  EXPECT_EQ(term.TextAt(7, 24, 31), "╒═╡ QUORVEL DISKERY Menu ╞════╕");
  EXPECT_EQ(term.TextAt(9, 24, 31), "│    View the README File     │");
  ExpectColours(9, 28, 22, Black, Grey);   // the bar on item 1
  ExpectColours(11, 28, 22, Grey, Black);  // item 2
  EXPECT_EQ(term.TextAt(20, 18, 42), " Select Option using UP / Down Arrow Keys ");
  EXPECT_EQ(term.TextAt(22, 14, 50), " This option is used to display a README File, if ");
  EXPECT_EQ(term.TextAt(23, 14, 50), " one was provided on the disk, by the Author.     ");
  ExpectColours(22, 14, 50, Black, Grey);
  ExpectColours(23, 14, 50, Black, Grey);
  EXPECT_FALSE(term.CursorVisible());
  // Every cell has the PC's colours; none has the terminal's default ones.
  for (const TermCell& cell : term.Snapshot()) {
    ASSERT_GE(cell.fg, 0);
    ASSERT_GE(cell.bg, 0);
  }
}

TEST_F(MenuEndToEnd, DownMovesTheBarAndEscClosesTheDialogAtOnceBackToTheSameScreen) {
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 2); }));
  EXPECT_FALSE(MenuBarOn(term, 1));
  EXPECT_EQ(term.TextAt(22, 14, 50), " This option provides you with the necessary      ");
  const std::vector<TermCell> menu = term.Snapshot();

  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Execute Main Program"));
  EXPECT_EQ(term.TextAt(17, 13, 31), " *  At the A> prompt, type : GO");
  EXPECT_EQ(term.TextAt(20, 15, 27), "╡ Touch <ESC> To Continue ╞");
  ExpectColours(20, 16, 25, Black, Grey);

  // ESC acts at once, not after ncurses' default wait of a second.
  const auto sent = Clock::now();
  Clock::time_point closed{};
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitUntil([&] {
    if (term.ScreenHas("Execute Main Program")) return false;
    if (closed == Clock::time_point{}) closed = Clock::now();
    return true;
  }));
  EXPECT_LT(closed - sent, Ms(600));
  EXPECT_TRUE(term.Snapshot() == menu) << term.ScreenText();
}

TEST_F(MenuEndToEnd, OptionFiveLeavesTheThankYouLineAboveTheShellsPrompt) {
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Key(VTERM_KEY_UP);  // from item 1 round to item 5
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 5); }));
  term.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(0));
  EXPECT_EQ(term.RowText(0), ThankYou + std::string(80 - 67, ' '));
  EXPECT_EQ(term.RowText(1), std::string(80, ' '));
  EXPECT_EQ(term.CursorPos().row, 1);
  EXPECT_EQ(term.CursorPos().col, 0);
  ExpectTerminalRestored();
}

TEST_F(MenuEndToEnd, MissingDescriptionFileStopsWithItsLine) {
  DiskFolder empty;
  term.Start(ProgramUnderTest(), {}, empty.path());  // the current folder is the disk
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(66));
  EXPECT_EQ(term.TextAt(0, 0, 51), "QUORVEL DISKERY Menu Data File (DISKID.QVD) Missing");
  ExpectTerminalRestored();
}

TEST_F(MenuEndToEnd, IoErrorLeavesTheRuntimeErrorLineAlone) {
  // A printer that takes nothing: the order form's first write fails.
  term.Start(ProgramUnderTest(), {"-C", disk.path().string(), "--printer", "/dev/full"}, "/");
  ASSERT_TRUE(term.WaitForText(MenuPrompt));
  term.Key(VTERM_KEY_UP);
  term.Key(VTERM_KEY_UP);  // item 4, the order form
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 4); }));
  term.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(term.WaitForExit(), std::optional<int>(160));
  EXPECT_EQ(term.TextAt(0, 0, 21), "Runtime error 160 at ");
  EXPECT_EQ(term.TextAt(1, 0, 80), std::string(80, ' '));  // the page is not dumped after it
  ExpectTerminalRestored();
}

TEST_F(MenuEndToEnd, EndingSignalsGiveTheTerminalBack) {
  struct Case {
    const char* how;
    int expected_status;
  };
  for (const Case c : {Case{"SIGTERM", 143}, Case{"Ctrl-C", 130}, Case{"SIGHUP", 129}}) {
    SCOPED_TRACE(c.how);
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"-C", disk.path().string()}, "/");
    ASSERT_TRUE(t.WaitForText(MenuPrompt));
    t.Key(VTERM_KEY_DOWN);
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText("Execute Main Program"));
    if (c.expected_status == 130) {
      t.Char('c', VTERM_MOD_CTRL);
    } else {
      t.Signal(c.expected_status == 143 ? SIGTERM : SIGHUP);
    }
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(c.expected_status));
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_EQ(t.LastPrivateMode(1), std::optional<bool>(false));
    EXPECT_EQ(t.LastPrivateMode(2004), std::optional<bool>(false));
    EXPECT_EQ(t.LastPrivateMode(1007), std::optional<bool>(false));
    EXPECT_FALSE(t.ScreenHas("Execute Main Program"));  // back on the shell's screen
  }
}

TEST_F(MenuEndToEnd, PastedTextAndKeysWithoutAPcCodeDoNothing) {
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Execute Main Program"));
  // Ctrl-Up, Shift-F5 and a pasted ESC and line end: none of them may act
  // as ESC or Enter, so the dialog stays and nothing is redrawn.
  const std::size_t before = term.BytesReceived();
  term.Bytes("\033[1;5A");
  term.Bytes("\033[15;2~");
  term.Paste("\033\n");
  ExpectNothingDrawnSince(term, before);
  EXPECT_TRUE(term.ScreenHas("Execute Main Program"));
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitUntil([&] { return !term.ScreenHas("Execute Main Program"); }));
  term.Paste("x\n");  // pasted in the menu
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 3); }));
  EXPECT_EQ(term.TextAt(0, 5, 3), "╒═╡");  // no dialog opened over the title box
  EXPECT_FALSE(term.ScreenHas("Execute Main Program"));
}

TEST_F(MenuEndToEnd, OneLineScrollInTheViewerCostsAboutOneRow) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i)
    lines.push_back("README line " + std::to_string(i) + " " + std::string(60, '-'));
  disk.WriteLines("README.TXT", lines);
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("README line 21 "));
  const std::size_t before = term.BytesReceived();
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitForText("README line 22 "));
  EXPECT_EQ(term.TextAt(1, 1, 14), "README line 2 ");
  // The terminal scrolls its own rows; a repaint of the 21 rows is ~1700 bytes.
  EXPECT_LT(term.BytesReceived() - before, 300u) << term.Output().substr(before);
}

TEST_F(MenuEndToEnd, ResizeRedrawsAndKeysStillCount) {
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Resize(30, 100);
  term.WaitQuiet();
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 2); }));
  term.Resize(25, 80);
  term.WaitQuiet();
  EXPECT_EQ(term.TextAt(7, 24, 31), "╒═╡ QUORVEL DISKERY Menu ╞════╕");
  EXPECT_TRUE(MenuBarOn(term, 2));
}

// Alt with a letter (ESC and the letter in one write, as terminals send it)
// is an extended key: the viewer and the dialogs ignore it as they ignore
// other extended keys, where a lone ESC closes them.
TEST_F(MenuEndToEnd, AltLetterIsNoEscInTheViewerOrADialog) {
  disk.WriteLines("README.TXT", ReadmeLines(100));
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Line 21 "));
  term.Char('x', VTERM_MOD_ALT);
  term.Char(']', VTERM_MOD_ALT);  // 1B00h: its scan code is ESC's character
  term.Char('}', VTERM_MOD_ALT);
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitUntil([&] { return term.TextAt(1, 1, 8) == "Line 2  "; }))
      << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("Viewing Options"));
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitForText(MenuPrompt));

  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Execute Main Program"));
  const std::size_t before = term.BytesReceived();
  term.Char('q', VTERM_MOD_ALT);
  ExpectNothingDrawnSince(term, before);
  EXPECT_TRUE(term.ScreenHas("Execute Main Program"));
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(term.WaitUntil([&] { return !term.ScreenHas("Execute Main Program"); }));
}

// Alt with a cursor key and Alt+Esc as rxvt sends them, ESC before the
// key's own bytes, are extended keys too: the bar stays, the viewer neither
// scrolls nor closes, the dialog stays open.
TEST_F(MenuEndToEnd, AltCursorKeyAndAltEscAreNoKeysInTheMenuTheViewerOrADialog) {
  disk.WriteLines("README.TXT", ReadmeLines(100));
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  const std::size_t at_menu = term.BytesReceived();
  for (const char* alt : {"\033\033[B", "\033\033OB", "\033\033[A", "\033\033"}) term.Bytes(alt);
  ExpectNothingDrawnSince(term, at_menu);
  EXPECT_TRUE(MenuBarOn(term, 1));

  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Line 21 "));
  const std::size_t at_viewer = term.BytesReceived();
  for (const char* alt : {"\033\033[B", "\033\033[6~", "\033\033[8~", "\033\033"}) term.Bytes(alt);
  ExpectNothingDrawnSince(term, at_viewer);
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitUntil([&] { return term.TextAt(1, 1, 8) == "Line 2  "; }))
      << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitForText(MenuPrompt));

  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Execute Main Program"));
  const std::size_t at_dialog = term.BytesReceived();
  term.Bytes("\033\033");
  ExpectNothingDrawnSince(term, at_dialog);
  EXPECT_TRUE(term.ScreenHas("Execute Main Program"));
  term.Key(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(term.WaitUntil([&] { return !term.ScreenHas("Execute Main Program"); }));
}

// A paste whose end mark never comes: what follows within a second is
// pasted too, and after a second of quiet the keys count again, the cursor
// keys as well.
TEST_F(MenuEndToEnd, PasteWithoutItsEndMarkEndsAfterASecondOfQuiet) {
  disk.WriteLines("README.TXT", ReadmeLines(100));
  ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Line 21 "));
  const std::size_t before = term.BytesReceived();
  term.Bytes("\033[200~pasted\r\033OB");
  term.WaitQuiet(Ms(1200), Ms(3000));  // the second of quiet
  EXPECT_EQ(term.BytesReceived(), before) << term.Output().substr(before);
  term.Bytes("\033OB");
  ASSERT_TRUE(term.WaitUntil([&] { return term.TextAt(1, 1, 8) == "Line 2  "; }))
      << term.ScreenText();
  EXPECT_TRUE(term.ScreenHas("Viewing Options"));
}

}  // namespace
}  // namespace qvd
