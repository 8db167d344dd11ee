// The real binary and the terminal's modes: pasted text marked by the
// terminal itself, the wheel's alternate scroll, where the cursor rests while
// it is hidden, and terminals that cannot place the cursor at all.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

class TerminalModes : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.WriteLines("DISKID.QVD", {"Heading One Games", "The Best Shareware", "Volume 3",
                                   "README.TXT", "GO", "MANUAL.DOC"});
    disk.WriteLines("README.TXT", {"", "  First words of the README"});
  }
  static bool CursorAt(const PtyTerminal& t, int row, int col) {
    return t.CursorPos().row == row && t.CursorPos().col == col;
  }

  DiskFolder disk;
};

// libvterm marks a paste only when the program has turned bracketed paste
// on, so a pasted line end reaches the menu as Enter unless the switch was
// really sent.
TEST_F(TerminalModes, APasteIsIgnoredAndTheModesAreOnWhileTheMenuRuns) {
  PtyTerminal t;
  ASSERT_TRUE(StartMenu(t, disk.path())) << t.ScreenText();
  EXPECT_EQ(t.LastPrivateMode(2004), std::optional<bool>(true));
  EXPECT_EQ(t.LastPrivateMode(1007), std::optional<bool>(true));
  for (const int mouse : {9, 1000, 1002, 1003, 1006, 1015}) {  // no mouse reporting
    EXPECT_NE(t.LastPrivateMode(mouse), std::optional<bool>(true)) << mouse;
  }
  t.Paste("GO\n");
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 2); })) << t.ScreenText();
  EXPECT_FALSE(t.ScreenHas("First words"));  // the pasted line end ran nothing
  t.Paste("\n");
  t.Key(VTERM_KEY_ENTER);  // a key typed after the paste counts
  ASSERT_TRUE(t.WaitForText("Execute Main Program")) << t.ScreenText();
}

TEST_F(TerminalModes, PasteAndAlternateScrollAreOffAtEveryExit) {
  struct Case {
    const char* how;
    bool disk_file;
    std::vector<VTermKey> keys;
    int status;
  };
  const Case cases[] = {
      {"option 5", true, {VTERM_KEY_UP, VTERM_KEY_ENTER}, 0},
      {"SIGTERM", true, {}, 143},
      // option 3, Enter at the paper prompt: the manual does not exist
      {"runtime error",
       true,
       {VTERM_KEY_DOWN, VTERM_KEY_DOWN, VTERM_KEY_ENTER, VTERM_KEY_ENTER},
       2},
      {"no DISKID.QVD", false, {}, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    DiskFolder other;
    if (c.disk_file) other.WriteLines("DISKID.QVD", {"a", "b", "c", "NONE", "GO", "NO-SUCH.DOC"});
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {other.path().string(), "-p", (other.path() / "printed").string()},
            "/");
    ASSERT_TRUE(t.WaitForText(c.disk_file ? MenuPrompt : "Missing")) << t.ScreenText();
    for (const VTermKey key : c.keys) t.Key(key);
    if (c.status == 143) t.Signal(SIGTERM);
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(c.status)) << t.ScreenText();
    EXPECT_EQ(t.LastPrivateMode(2004), std::optional<bool>(false));
    EXPECT_EQ(t.LastPrivateMode(1007), std::optional<bool>(false));
    EXPECT_TRUE(t.CursorVisible());
  }
}

// While the cursor is hidden it rests on the first cell of the menu bar, or
// on a dialog's first text; on a terminal that cannot hide it (vt100 has no
// civis) it rests there too, in sight.
TEST_F(TerminalModes, TheHiddenCursorRestsOnTheBarOrTheDialogsFirstText) {
  for (const char* term : {"xterm-256color", "vt100"}) {
    SCOPED_TRACE(term);
    PtyTerminal t;
    ASSERT_TRUE(StartMenu(t, disk.path(), {{"TERM", term}})) << t.ScreenText();
    EXPECT_EQ(t.CursorVisible(), std::string(term) == "vt100");
    EXPECT_TRUE(CursorAt(t, 9, 28)) << t.CursorPos().row << "," << t.CursorPos().col;
    t.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(t.WaitUntil([&] { return CursorAt(t, 11, 28); })) << t.ScreenText();
    t.Key(VTERM_KEY_ENTER);  // Execute: its first line of text
    ASSERT_TRUE(t.WaitForText("Execute Main Program"));
    EXPECT_TRUE(CursorAt(t, 10, 13)) << t.CursorPos().row << "," << t.CursorPos().col;
    t.Key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.WaitUntil([&] { return CursorAt(t, 11, 28); })) << t.ScreenText();
    t.Key(VTERM_KEY_UP);
    t.Key(VTERM_KEY_ENTER);  // the viewer: the README's first text
    ASSERT_TRUE(t.WaitForText("First words"));
    EXPECT_TRUE(CursorAt(t, 2, 3)) << t.CursorPos().row << "," << t.CursorPos().col;
  }
}

TEST_F(TerminalModes, ATerminalThatCannotPlaceTheCursorIsRefused) {
  // A hardcopy terminal of our own making: cursor addressing, but paper.
  DiskFolder terminfo;
  terminfo.Write("hardcopy.src",
                 "qvd-hardcopy|a printing terminal,\n\tcols#80, hc,\n"
                 "\tcup=\\E[%i%p1%d;%p2%dH, cr=\\r, bel=^G,\n");
  const std::string tic = "tic -x -o '" + terminfo.path().string() + "' '" +
                          (terminfo.path() / "hardcopy.src").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(tic.c_str()), 0);
  struct Case {
    const char* term;
    const char* says;
  };
  for (const Case c : {Case{"dumb", "cannot place the cursor (TERM=dumb)"},
                       Case{"qvd-no-such-terminal", "unknown (TERM=qvd-no-such-terminal)"},
                       Case{"qvd-hardcopy", "cannot place the cursor (TERM=qvd-hardcopy)"}}) {
    SCOPED_TRACE(c.term);
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"-C", disk.path().string()}, "/",
            {{"TERM", c.term}, {"TERMINFO", terminfo.path().string()}});
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(1));
    EXPECT_TRUE(t.ScreenHas(c.says)) << t.RowText(0) << "|" << t.RowText(1);
    EXPECT_EQ(t.ScreenText().find(MenuPrompt), std::string::npos);
    EXPECT_EQ(t.LastPrivateMode(2004), std::nullopt);  // the terminal was never taken
  }
}

// The terminal's description is read once at the start (ncurses reads it
// for the terminal it sets up; nothing reads it before), and the keys it
// names still work.
TEST_F(TerminalModes, TheTerminalDescriptionIsReadOnce) {
  if (!RunCommand("strace -o /dev/null true")) GTEST_SKIP() << "no strace, or tracing refused";
  DiskFolder shelf;
  const std::string trace = (shelf.path() / "trace").string();
  PtyTerminal t;
  // The leak checker of a sanitized build cannot run under a tracer.
  t.Start("strace",
          {"-f", "-qq", "-o", trace, "-e", "trace=open,openat", ProgramUnderTest(), "-C",
           disk.path().string()},
          "/", {{"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
  t.Key(VTERM_KEY_UP);  // option 5: the menu ends
  t.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(0)) << t.ScreenText();
  std::istringstream opens(ReadFileBytes(trace));
  int count = 0;
  for (std::string line; std::getline(opens, line);)
    count += line.find("/xterm-256color\"") != std::string::npos;
  EXPECT_EQ(count, 1) << ReadFileBytes(trace);
}

}  // namespace
}  // namespace qvd
