// The real binary at home in different terminals: sizes other than 80 x 25,
// no colours, a locale that is not UTF-8, and the keys of the usual terminal
// types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"

namespace qvd {
namespace {

constexpr const char* NeedsNotice = "This menu needs a terminal of 80 x 25 (80 x 24 will do).";

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.WriteLines("DISKID.QVD", {"Heading One Games", "The Best Shareware", "Volume 3",
                                   "README.TXT", "GO", "MANUAL.DOC"});
  }
  // The menu bar is on item 1..5 (colour or monochrome).
  static bool BarOn(const PtyTerminal& t, int item) {
    const TermCell cell = MenuItemCell(t, item);
    return cell.bg == Grey || cell.reverse;
  }

  DiskFolder disk;
};

// Keys typed at the notice are read and dropped: the menu behind it, which
// no one sees, acts on none of them.
TEST_F(TerminalEndToEnd, SmallTerminalShowsTheNoticeAndKeysBehindItDoNothing) {
  PtyTerminal t(23, 80);
  t.Start(ProgramUnderTest(), {"-C", disk.path().string()}, "/");
  ASSERT_TRUE(t.WaitForText(NeedsNotice)) << t.ScreenText();
  EXPECT_TRUE(t.ScreenHas("This one is 80 x 23."));
  EXPECT_TRUE(t.ScreenHas("resize -s 25 80")) << t.ScreenText();
  EXPECT_TRUE(t.ScreenHas("tmux")) << t.ScreenText();
  EXPECT_FALSE(t.ScreenHas(MenuPrompt));
  const std::size_t before = t.BytesReceived();
  t.Key(VTERM_KEY_DOWN);   // would move the bar to item 2,
  t.Key(VTERM_KEY_ENTER);  // and open its dialog
  t.Key(VTERM_KEY_ENTER);  // or the viewer, had Down been dropped alone
  ExpectNothingDrawnSince(t, before);

  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
  EXPECT_FALSE(t.ScreenHas(NeedsNotice));
  EXPECT_FALSE(t.ScreenHas("Execute Main Program")) << t.ScreenText();
  EXPECT_FALSE(t.ScreenHas("Viewing Options")) << t.ScreenText();
  EXPECT_TRUE(BarOn(t, 1));
  EXPECT_FALSE(BarOn(t, 2));
  const std::vector<TermCell> menu = t.Snapshot();
  t.Key(VTERM_KEY_DOWN);  // keys count again
  ASSERT_TRUE(t.WaitUntil([&] { return BarOn(t, 2); })) << t.ScreenText();
  t.Key(VTERM_KEY_UP);
  ASSERT_TRUE(t.WaitUntil([&] { return BarOn(t, 1); })) << t.ScreenText();

  // Larger: the page at the top left, the rest blank.
  t.Resize(30, 100);
  ASSERT_TRUE(t.WaitUntil([&] { return t.Cell(7, 24).glyph == "╒"; }));
  for (int row = 0; row < 30; ++row) {
    const int from = row < 25 ? 80 : 0;
    EXPECT_EQ(t.TextAt(row, from, 100 - from), std::string(100 - from, ' ')) << row;
  }
  // Smaller again, in the other direction, and back.
  t.Resize(30, 79);
  ASSERT_TRUE(t.WaitForText("This one is 79 x 30.")) << t.ScreenText();
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitForText(MenuPrompt));
  EXPECT_TRUE(t.Snapshot() == menu) << t.ScreenText();
}

// 80 x 24, as most terminals open and as tmux leaves an 80 x 25 window:
// page rows 1 to 24, and row 25 in place of row 24 while it holds anything.
TEST_F(TerminalEndToEnd, EightyByTwentyFourShowsTheMenuAndTheViewersStatusLine) {
  disk.WriteLines("README.TXT", ReadmeLines(40));
  constexpr const char* HelpRow24 = " one was provided on the disk, by the Author.     ";
  PtyTerminal t(24, 80);
  ASSERT_TRUE(StartMenu(t, disk.path())) << t.ScreenText();
  EXPECT_FALSE(t.ScreenHas(NeedsNotice));
  EXPECT_EQ(t.TextAt(23, 14, 50), HelpRow24);
  EXPECT_EQ(t.Cell(23, 14).bg, 7);
  EXPECT_TRUE(BarOn(t, 1));

  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText("Line 21 ")) << t.ScreenText();
  const std::string status = t.RowText(23);
  EXPECT_EQ(t.TextAt(22, 0, 1), "│");  // page row 23: the viewer's last text row
  EXPECT_EQ(status.find("╘"), std::string::npos) << status;  // not the bottom frame
  EXPECT_EQ(status.rfind("Viewing Options : Page Up", 0), 0u) << status;

  // Between 24 and 25 rows the page is redrawn at once, each time whole.
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitUntil([&] { return t.TextAt(23, 0, 1) == "╘"; })) << t.ScreenText();
  EXPECT_EQ(t.RowText(24), status);
  t.Resize(24, 80);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(23) == status; })) << t.ScreenText();
  EXPECT_EQ(t.TextAt(1, 1, 8), "Line 1  ");

  t.Key(VTERM_KEY_ESCAPE);  // row 25 blank again: page row 24 comes back
  ASSERT_TRUE(t.WaitUntil([&] { return t.TextAt(23, 14, 50) == HelpRow24; })) << t.ScreenText();
  EXPECT_TRUE(t.ScreenHas(MenuPrompt));
}

TEST_F(TerminalEndToEnd, NoColorShowsTheMenuAsAMonochromeDisplayDoes) {
  PtyTerminal t;
  ASSERT_TRUE(StartMenu(t, disk.path(), {{"NO_COLOR", "1"}})) << t.ScreenText();
  // The terminal machine shows the page at B000h in mode 7, so a menu on the
  // screen at all is one the program wrote on its monochrome paths.
  const TermCell frame = t.Cell(7, 24);    // 0Fh
  const TermCell bar = t.Cell(9, 30);      // 70h
  const TermCell item = t.Cell(11, 30);    // 07h
  const TermCell heading = t.Cell(3, 30);  // 7Fh
  const TermCell help = t.Cell(22, 20);    // 70h
  EXPECT_EQ(frame.glyph, "╒");
  EXPECT_TRUE(frame.bold && !frame.reverse);
  EXPECT_TRUE(bar.reverse && !bar.bold);
  EXPECT_TRUE(!item.reverse && !item.bold && !item.underline);
  EXPECT_TRUE(heading.reverse && heading.bold);
  EXPECT_TRUE(help.reverse && !help.bold);
  for (const TermCell& cell : t.Snapshot()) {  // no colour is ever sent
    ASSERT_EQ(cell.fg, -1);
    ASSERT_EQ(cell.bg, -1);
  }
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return BarOn(t, 2); }));
  EXPECT_FALSE(t.Cell(9, 30).reverse);

  PtyTerminal coloured;  // an empty NO_COLOR asks for nothing
  ASSERT_TRUE(StartMenu(coloured, disk.path(), {{"NO_COLOR", ""}})) << coloured.ScreenText();
  EXPECT_EQ(coloured.Cell(9, 30).bg, 7);
}

// The PC's colours where the terminal can show them: the nearest entries of
// a 256-colour palette, the exact values with 24-bit colour; the theme's 16
// colours when asked for or when the terminal has no more.
TEST_F(TerminalEndToEnd, ThePageIsShownInTheVgaColoursWhereTheTerminalCan) {
  constexpr int Rgb = 0x1000000;  // TermCell's mark of a 24-bit colour
  struct Case {
    const char* what;
    Env env;
    std::vector<std::string> args;
    int heading_fg, heading_bg;  // heading 2: bright white on light grey (7Fh)
    int bar_fg, bar_bg;          // the menu bar: black on light grey (70h)
    int frame_fg, frame_bg;      // the menu's frame: bright white on black (0Fh)
  };
  const Case cases[] = {
      {"256 colours", {}, {}, 231, 248, 16, 248, 231, 16},
      {"truecolor",
       {{"COLORTERM", "truecolor"}},
       {},
       Rgb | 0xFFFFFF,
       Rgb | 0xAAAAAA,
       Rgb | 0,
       Rgb | 0xAAAAAA,
       Rgb | 0xFFFFFF,
       Rgb | 0},
      {"24bit",
       {{"COLORTERM", "24bit"}},
       {"--palette=vga"},
       Rgb | 0xFFFFFF,
       Rgb | 0xAAAAAA,
       Rgb | 0,
       Rgb | 0xAAAAAA,
       Rgb | 0xFFFFFF,
       Rgb | 0},
      {"theme asked for",
       {{"COLORTERM", "truecolor"}},
       {"--palette", "terminal"},
       15,
       7,
       0,
       7,
       15,
       0},
      {"8 colours", {{"TERM", "xterm"}}, {"--palette=vga"}, 7, 7, 0, 7, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyTerminal t;
    std::vector<std::string> args = {"-C", disk.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    t.Start(ProgramUnderTest(), args, "/", c.env);
    ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
    const TermCell heading = t.Cell(3, 30), bar = t.Cell(9, 30), frame = t.Cell(7, 24);
    EXPECT_EQ(heading.fg_sent, c.heading_fg);
    EXPECT_EQ(heading.bg_sent, c.heading_bg);
    EXPECT_EQ(bar.fg_sent, c.bar_fg);
    EXPECT_EQ(bar.bg_sent, c.bar_bg);
    EXPECT_EQ(frame.fg_sent, c.frame_fg);
    EXPECT_EQ(frame.bg_sent, c.frame_bg);
    // Every cell in the one set of colours.
    const bool theme = c.heading_fg < 16;
    for (const TermCell& cell : t.Snapshot()) {
      ASSERT_LT(cell.fg, 16);
      ASSERT_LT(cell.bg, 16);
      ASSERT_EQ(cell.fg_sent < 16, theme) << cell.fg_sent;
      ASSERT_EQ(cell.bg_sent < 16, theme) << cell.bg_sent;
    }
  }
}

TEST_F(TerminalEndToEnd, CLocaleSendsOnlyAsciiWithLineDrawingOrAsciiFrames) {
  disk.Write("README.TXT", "Caf\x82 \xB0\xB1\xDB \x10\x1B\x18\x19 \xC9\xCD\xBB\r\n");
  struct Case {
    const char* term;
    std::string title_row;   // the start of row 1
    std::string readme_row;  // the viewer's first row, from the frame's side on
  };
  const Case cases[] = {
      // the terminal's line-drawing set, single lines for double ones
      {"xterm-256color", "     ┌─┤ The QUORVEL DISKERY presents ├───", "│Cafe ### ><^v ┌─┐"},
      {"xterm-r5", "     +=+ The QUORVEL DISKERY presents +===", "|Cafe ### ><^v +=+"},  // no acsc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtyTerminal t;
    ASSERT_TRUE(StartMenu(t, disk.path(), {{"LANG", "C"}, {"TERM", c.term}})) << t.ScreenText();
    EXPECT_EQ(t.TextAt(0, 0, 42), c.title_row);
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText("Cafe")) << t.ScreenText();
    EXPECT_EQ(t.TextAt(1, 0, 18), c.readme_row);
    for (const char ch : t.Output()) {
      ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "sent in a C locale";
    }
  }
}

// Up, Down, PgUp, PgDn, Home and End as each terminal type sends them: its
// terminfo keys (application mode where it has one: smkx), and the CSI forms
// of normal mode.
struct KeySet {
  const char* mode;
  const char* up;
  const char* down;
  const char* pgup;
  const char* pgdn;
  const char* home;
  const char* end;
};
struct TermKeys {
  const char* term;
  std::vector<KeySet> sets;
};

const KeySet XtermNormal = {"normal", "\033[A", "\033[B", "\033[5~", "\033[6~", "\033[H", "\033[F"};

TEST_F(TerminalEndToEnd, EachTerminalTypesKeysPageTheReadme) {
  disk.WriteLines("README.TXT", ReadmeLines(100));
  const std::vector<TermKeys> terms = {
      {"xterm",
       {{"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033OH", "\033OF"},
        XtermNormal}},
      {"xterm-256color",
       {{"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033OH", "\033OF"},
        XtermNormal}},
      {"screen",
       {{"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033[1~", "\033[4~"},
        {"normal", "\033[A", "\033[B", "\033[5~", "\033[6~", "\033[1~", "\033[4~"}}},
      {"tmux-256color",
       {{"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033[1~", "\033[4~"},
        {"normal", "\033[A", "\033[B", "\033[5~", "\033[6~", "\033[1~", "\033[4~"}}},
      {"rxvt-unicode",
       {{"normal", "\033[A", "\033[B", "\033[5~", "\033[6~", "\033[7~", "\033[8~"},
        {"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033[7~", "\033[8~"}}},
      {"linux", {{"normal", "\033[A", "\033[B", "\033[5~", "\033[6~", "\033[1~", "\033[4~"}}},
      {"st",
       {{"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033[1~", "\033[4~"},
        {"normal", "\033[A", "\033[B", "\033[5~", "\033[6~", "\033[H", "\033[F"}}},
      // a vt100 has no paging keys: those of the terminals that emulate one
      {"vt100",
       {{"application", "\033OA", "\033OB", "\033[5~", "\033[6~", "\033OH", "\033OF"},
        XtermNormal}},
  };
  for (const TermKeys& tk : terms) {
    PtyTerminal t;
    ASSERT_TRUE(StartMenu(t, disk.path(), {{"TERM", tk.term}})) << t.ScreenText();
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText("Line 21 ")) << tk.term;
    for (const KeySet& keys : tk.sets) {
      const std::pair<const char*, int> steps[] = {
          {keys.down, 2}, {keys.up, 1},    {keys.pgdn, 22},
          {keys.end, 80}, {keys.pgup, 59}, {keys.home, 1},
      };
      for (const auto& [sequence, top] : steps) {
        std::string expected = "Line " + std::to_string(top);
        expected.resize(8, ' ');
        t.Bytes(sequence);
        EXPECT_TRUE(t.WaitUntil([&] { return t.TextAt(1, 1, 8) == expected; }, Ms(2000)))
            << tk.term << " " << keys.mode << " ESC" << (sequence + 1) << ": top row "
            << t.TextAt(1, 1, 8);
      }
    }
  }
}

// The program asks for the keypad's application mode (the keypad-transmit
// string), so the terminal sends ESC O and a letter for each keypad key:
// those are the PC's keypad with NumLock off, whether the description names
// them (xterm's) or not (rxvt-unicode's and st's name some or none).
TEST_F(TerminalEndToEnd, TheKeypadInApplicationModeMovesTheBarAndPagesTheReadme) {
  disk.WriteLines("README.TXT", ReadmeLines(100));
  for (const char* term : {"xterm-256color", "rxvt-unicode", "st"}) {
    SCOPED_TRACE(term);
    PtyTerminal t;
    ASSERT_TRUE(StartMenu(t, disk.path(), {{"TERM", term}})) << t.ScreenText();
    ASSERT_NE(t.Output().find("\033="), std::string::npos);  // the keypad's application mode
    const std::pair<VTermKey, int> bar_steps[] = {
        {VTERM_KEY_KP_2, 2}, {VTERM_KEY_KP_8, 1}, {VTERM_KEY_KP_8, 5}, {VTERM_KEY_KP_2, 1}};
    for (const auto& [key, item] : bar_steps) {
      const int want = item;
      t.Key(key);
      EXPECT_TRUE(t.WaitUntil([&] { return BarOn(t, want); }, Ms(2000))) << "bar on " << want;
    }
    t.Key(VTERM_KEY_KP_ENTER);
    ASSERT_TRUE(t.WaitForText("Line 21 ")) << t.ScreenText();
    const std::pair<VTermKey, int> page_steps[] = {
        {VTERM_KEY_KP_2, 2},  {VTERM_KEY_KP_8, 1},  {VTERM_KEY_KP_3, 22},
        {VTERM_KEY_KP_1, 80}, {VTERM_KEY_KP_9, 59}, {VTERM_KEY_KP_7, 1},
    };
    for (const auto& [key, top] : page_steps) {
      std::string expected = "Line " + std::to_string(top);
      expected.resize(8, ' ');
      t.Key(key);
      EXPECT_TRUE(t.WaitUntil([&] { return t.TextAt(1, 1, 8) == expected; }, Ms(2000)))
          << "top row " << t.TextAt(1, 1, 8) << ", not " << expected;
    }
    t.Key(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(t.WaitForText(MenuPrompt));
  }
}

}  // namespace
}  // namespace qvd
