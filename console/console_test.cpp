// The console services on the scripted machine: output, scrolling, windows, keys.
#include "console/console.h"

#include <gtest/gtest.h>

#include "disk_folder.h"
#include "page_picture.h"
#include "screen/screen.h"
#include "scripted_machine.h"

namespace qvd {
namespace {

// Drives the console on a scripted machine and checks the cells of the shown page, the cursor and
// the key codes. Each test starts from a fresh fixture in which SetUp has initialised both the
// console and the screen layer. The members are declared in the order they depend on each other:
// the machine takes the folder's path, and the display takes the machine.
struct ConsoleFixture : ::testing::Test {
  DiskFolder disk;
  ScriptedMachine machine{disk.path()};
  Display p{machine};
  void SetUp() override {
    InitConsole(p);
    InitScreen(p);
  }
  const uint8_t* Page() { return machine.ShownPage(); }
};

TEST_F(ConsoleFixture, OutputStaysInsideTheWindowAndScrollsIt) {
  SetWindow(p, 11, 6, 15, 7);  // 5 columns, 2 rows
  // "abcde" fills row 6 and "fg" wraps to row 7. The first line end scrolls "fg" up and "xy" goes
  // below it; the second scrolls "fg" out, leaving "xy" above "last".
  ConsoleWrite(p, "abcdefg\r\nxy\r\nlast");
  EXPECT_EQ(PageText(Page(), 5, 8), "\n          xy\n          last\n\n");
  EXPECT_EQ(CursorX(p), 5);
  EXPECT_EQ(CursorY(p), 2);
  // The hardware cursor follows the console cursor (0-based, absolute).
  EXPECT_EQ(machine.BiosData(BiosCursorCol), 14);
  EXPECT_EQ(machine.BiosData(BiosCursorRow), 6);
}

TEST_F(ConsoleFixture, BelBeepsAndShowsNothing) {
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the A
  // would become part of the number.
  ConsoleWrite(p,
               "\x07"
               "A");
  EXPECT_EQ(machine.beeps, 1);
  EXPECT_EQ(PageText(Page(), 1, 1), "A\n");
}

TEST_F(ConsoleFixture, ClearsUseTheConsoleAttribute) {
  SetForeground(p, 15);
  SetBackground(p, 1);
  EXPECT_EQ(p.console.ConsoleAttr, 0x1F);
  SetWindow(p, 3, 3, 6, 4);
  ClearWindow(p);
  for (int row = 2; row <= 5; ++row) {
    const bool inside = row == 3 || row == 4;
    EXPECT_EQ(PageAttrs(Page(), row, row).substr(0, 8), inside ? "00????00" : "00000000") << row;
    if (inside) {
      EXPECT_EQ(AttrAt(Page(), row, 3), 0x1F);
    }
  }
  // Window column 3 is screen column 5, so the clear may touch only columns 5 and 6. Columns 4 and
  // 7 are checked as the neighbours on either side.
  MoveCursor(p, 3, 1);
  SetBackground(p, 7);
  ClearToEol(p);
  EXPECT_EQ(AttrAt(Page(), 3, 4), 0x1F);
  EXPECT_EQ(AttrAt(Page(), 3, 5), 0x7F);
  EXPECT_EQ(AttrAt(Page(), 3, 6), 0x7F);
  EXPECT_EQ(AttrAt(Page(), 3, 7), 0x00);
}

TEST_F(ConsoleFixture, LineInsertAndDeleteMoveOnlyWindowRows) {
  WriteAt(p, "|111|", 1, 1, 0x07);
  WriteAt(p, "|222|", 2, 1, 0x07);
  WriteAt(p, "|333|", 3, 1, 0x07);
  // The window holds just the digits. The bars in columns 1 and 5 lie outside it and must survive
  // both operations.
  SetWindow(p, 2, 1, 4, 3);
  MoveCursor(p, 1, 2);
  DeleteLine(p);
  EXPECT_EQ(PageText(Page(), 1, 3), "|111|\n|333|\n|   |\n");
  MoveCursor(p, 1, 1);
  InsertLine(p);
  EXPECT_EQ(PageText(Page(), 1, 3), "|   |\n|111|\n|333|\n");
}

TEST_F(ConsoleFixture, MovesOutsideTheWindowAreIgnored) {
  SetWindow(p, 10, 10, 20, 12);
  MoveCursor(p, 3, 2);
  // The window is 11 columns by 3 rows, so this move and the next are each one past an edge.
  MoveCursor(p, 12, 1);
  MoveCursor(p, 1, 4);
  MoveCursor(p, 0, 1);
  EXPECT_EQ(CursorX(p), 3);
  EXPECT_EQ(CursorY(p), 2);
}

TEST_F(ConsoleFixture, ExtendedKeysArriveAsZeroThenScanCode) {
  machine.Scan(ScanDown).Key('a');
  EXPECT_TRUE(KeyWaiting(p));
  EXPECT_EQ(GetKey(p), 0);
  EXPECT_TRUE(KeyWaiting(p));  // the scan code is still owed
  EXPECT_EQ(GetKey(p), ScanDown);
  EXPECT_EQ(GetKey(p), 'a');
  EXPECT_FALSE(KeyWaiting(p));
}

}  // namespace
}  // namespace qvd
