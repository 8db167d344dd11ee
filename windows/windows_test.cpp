// The window stack on the scripted machine: frames, titles, nesting, restoring.
#include "windows/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/console.h"
#include "disk_folder.h"
#include "page_picture.h"
#include "pc/video_bios.h"
#include "screen/screen.h"
#include "scripted_machine.h"
#include "shell/program.h"

namespace qvd {
namespace {

// Each test starts with a fresh console, a cleared page and an empty window stack, then opens or
// closes windows and compares the machine's page and the program's state with exact values. Rows
// are checked as text pictures and colours as one letter per cell, while a copied page lets a
// restore be checked byte for byte.
struct WindowFixture : ::testing::Test {
  DiskFolder disk;
  ScriptedMachine machine{disk.path()};
  Program p{machine};
  void SetUp() override {
    InitConsole(p);
    InitScreen(p);
    ClearWindow(p);
    InitWindowStack(p, p.windows);
  }
  const uint8_t* Page() { return machine.ShownPage(); }
  std::vector<uint8_t> PageCopy() { return {Page(), Page() + PageBytes}; }
};

// A page drawn from nothing starts blank, with the cursor hidden at the top
// left and no window open, whatever the program left on it before.
TEST_F(WindowFixture, InitPageStartsFromABlankPageWithNoWindow) {
  OpenWindow(p, p.windows, 25, 8, 55, 20, 15, 0, 0x0F, "QUORVEL DISKERY Menu");
  WriteAt(p, "left over", 12, 30, 0x1E);
  ShowCursor(p);
  InitPage(p, p.windows);
  EXPECT_EQ(LastTextRow(Page()), 0);
  // One bare newline per row means that no cell on the 25 rows kept a colour from the window or
  // the leftover text.
  EXPECT_EQ(PageAttrs(Page(), 1, 25), std::string(25, '\n'));
  EXPECT_TRUE(CursorHidden(machine));
  EXPECT_EQ(p.windows.WindowDepth, 0);
  EXPECT_EQ(p.windows.CurrentWindow, (WindowRect{1, 1, 80, 25}));
  EXPECT_EQ(p.console.X1, 1);
  EXPECT_EQ(p.console.Y2, 25);
  // The BIOS counts the cursor from 0, whereas the console counts from 1, so 0 is the top left
  // here.
  EXPECT_EQ(machine.BiosData(BiosCursorRow), 0);
  EXPECT_EQ(machine.BiosData(BiosCursorCol), 0);
}

TEST_F(WindowFixture, MenuWindowFrameAndInterior) {
  OpenWindow(p, p.windows, 25, 8, 55, 20, 15, 0, 0x0F, "QUORVEL DISKERY Menu");
  const std::string pad(24, ' ');
  EXPECT_EQ(PageText(Page(), 8, 10), pad + "╒═╡ QUORVEL DISKERY Menu ╞════╕\n" + pad +
                                         "│                             │\n" + pad +
                                         "│                             │\n");
  EXPECT_EQ(PageText(Page(), 20, 20), pad + "╘═════════════════════════════╛\n");
  // The frame and interior span columns 25 to 55, which makes 31 cells in the window's colour
  // after 24 untouched ones.
  for (int row = 8; row <= 20; ++row) {
    EXPECT_EQ(PageAttrs(Page(), row, row), std::string(24, '.') + std::string(31, 'w') + "\n");
  }
  EXPECT_EQ(p.windows.CurrentWindow, (WindowRect{26, 9, 54, 19}));
  EXPECT_EQ(p.console.X1, 26);
  EXPECT_EQ(p.console.Y1, 9);
  EXPECT_EQ(p.console.X2, 54);
  EXPECT_EQ(p.console.Y2, 19);
  EXPECT_EQ(p.console.ConsoleAttr, 0x0F);
}

TEST_F(WindowFixture, ATitleLongerThanItsFrameGetsNoFill) {
  // The 20-character title needs 26 cells with its trimmings, but only 10 lie between the edges,
  // so the fill count is -16 and the loop never runs.
  OpenWindow(p, p.windows, 10, 5, 20, 7, 15, 0, 0x0F, "A Title Far Too Long");
  // The corner is written at X2 over the title; the rest of the title stays
  // outside the frame.
  EXPECT_EQ(PageText(Page(), 5, 5), std::string(9, ' ') + "╒═╡ A Titl╕ Far Too Long ╞\n");
}

TEST_F(WindowFixture, CloseRestoresPageWindowAndCursor) {
  WriteAt(p, "behind", 9, 30, 0x1E);
  SetWindow(p, 3, 3, 60, 20);
  MoveCursor(p, 7, 4);
  // SetWindow changes only the console, so the stack's own record of the window is set by hand to
  // match; OpenWindow saves this one.
  p.windows.CurrentWindow = WindowRect{3, 3, 60, 20};
  const auto before = PageCopy();

  OpenWindow(p, p.windows, 25, 8, 55, 20, 15, 0, 0x0F, "Outer");
  ConsoleWrite(p, "inside");
  // This window covers part of the first and also reaches outside it, so its record must hold the
  // outer frame as well as the page behind.
  OpenWindow(p, p.windows, 20, 5, 40, 12, 15, 0, 0x70, "Overlapping");
  // The colours differ from those of the last close, which must win: the final attribute is 0x0F.
  CloseWindow(p, p.windows, 7, 1);
  CloseWindow(p, p.windows, 15, 0);

  EXPECT_EQ(PageCopy(), before);
  EXPECT_EQ(p.windows.CurrentWindow, (WindowRect{3, 3, 60, 20}));
  EXPECT_EQ(p.windows.WindowDepth, 0);
  EXPECT_EQ(p.console.X1, 3);
  EXPECT_EQ(p.console.Y2, 20);
  EXPECT_EQ(CursorX(p), 7);
  EXPECT_EQ(CursorY(p), 4);
  EXPECT_EQ(p.console.ConsoleAttr, 0x0F);
}

TEST_F(WindowFixture, CloseOnAnEmptyStackDoesNothing) {
  const auto before = PageCopy();
  // Colours 1 and 2 would change the attribute if they were applied; the expected 0x07 shows that
  // the early return comes before them.
  CloseWindow(p, p.windows, 1, 2);
  EXPECT_EQ(PageCopy(), before);
  EXPECT_EQ(p.windows.WindowDepth, 0);
  EXPECT_EQ(p.console.ConsoleAttr, 0x07);
}

TEST_F(WindowFixture, TheSixthOpenEndsTheProgram) {
  // Each window starts one cell further right and down, which leaves the left edges of the earlier
  // ones visible.
  for (int i = 0; i < 5; ++i)
    OpenWindow(p, p.windows, 1 + i, 1 + i, 40 + i, 10 + i, 15, 0, 0x0F, "W");
  EXPECT_EQ(machine.beeps, 0);
  const auto code =
      CatchExit([&] { OpenWindow(p, p.windows, 30, 12, 70, 20, 15, 0, 0x0F, "Sixth"); });
  EXPECT_EQ(code, 0);
  // The fifth window spans columns 5 to 44. Five left edges fill columns 1 to 5, the 34-character
  // message runs from 6 to 39, and four blanks precede the right edge.
  EXPECT_EQ(machine.beeps, 1);
  // Written at the console cursor inside the fifth window, nothing restored.
  EXPECT_EQ(PageText(Page(), 6, 6), "│││││ Critical Error - Program Aborted     │\n");
}

}  // namespace
}  // namespace qvd
