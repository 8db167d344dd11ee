// The screen layer on the scripted machine: writes, cutting, adapters, page copies.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "disk_folder.h"
#include "page_picture.h"
#include "scripted_machine.h"

namespace qvd {
namespace {

// Checks direct screen output by reading cells back from the scripted machine's video memory.
// Start() chooses card, mode and display, and InitScreen then works out segment, adapter and snow
// flag from the machine's BIOS answers, so a test calls Start() before it writes. The tests write
// through the shared Display and look at characters and attributes separately. The members depend
// on each other in declaration order: disk, machine, display.
struct ScreenFixture : ::testing::Test {
  DiskFolder disk;
  ScriptedMachine machine{disk.path()};
  Display p{machine};
  // The video state is reset before InitScreen, which asks the BIOS for the mode and would
  // otherwise see the old one. A test may call this again to switch cards.
  void Start(VideoProfile profile) {
    machine.video = profile;
    ResetVideoState(machine, profile);
    InitScreen(p);
  }
  // The colour segment whatever the mode, so the monochrome test can prove that nothing was
  // written there.
  uint8_t* Colour() { return machine.Video(ColourSegment); }
};

// The third profile value tells whether the display is monochrome. An EGA in mode 3 with a
// monochrome display fails the match in DetectAdapter and falls through to CGA, which also turns
// the snow check on.
TEST_F(ScreenFixture, AdapterDetectionFollowsTheBiosAnswers) {
  struct Case {
    VideoProfile profile;
    uint8_t adapter;
    uint16_t segment;
    bool snow;
  } cases[] = {
      {{VideoCard::Vga, 3, false}, AdapterVga, 0xB800, false},
      {{VideoCard::Mcga, 3, false}, AdapterMcga, 0xB800, false},
      {{VideoCard::Ega, 3, false}, AdapterEga, 0xB800, false},
      {{VideoCard::Ega, 7, true}, AdapterEga, 0xB000, false},
      // An EGA whose display does not match the active mode does not count.
      {{VideoCard::Ega, 7, false}, AdapterMono, 0xB000, false},
      {{VideoCard::Ega, 3, true}, AdapterCga, 0xB800, true},
      {{VideoCard::Cga, 3, false}, AdapterCga, 0xB800, true},
      {{VideoCard::Mda, 7, true}, AdapterMono, 0xB000, false},
  };
  for (const auto& c : cases) {
    Start(c.profile);
    EXPECT_EQ(p.screen.AdapterType, c.adapter);
    EXPECT_EQ(p.screen.VideoSegment, c.segment);
    EXPECT_EQ(p.screen.SnowCheck, c.snow);
  }
}

TEST_F(ScreenFixture, MenuTextChangesOnlyItsCells) {
  Start({});
  WriteAt(p, " View the README File ", 10, 29, 0x07);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // The text has 22 characters, blanks at both ends included, so it covers columns 29 to 50.
      const bool inside = row == 10 && col >= 29 && col <= 50;
      EXPECT_EQ(AttrAt(Colour(), row, col), inside ? 0x07 : 0x00) << row << "," << col;
    }
  }
  EXPECT_EQ(PageText(Colour(), 10, 10), std::string(28, ' ') + " View the README File\n");
}

TEST_F(ScreenFixture, ARunPastColumn80CarriesOnInTheNextRow) {
  Start({});
  // Columns 75 to 80 take A to F. The next cell in memory is row 4, column 1, so G to J land
  // there.
  WriteAt(p, "ABCDEFGHIJ", 3, 75, 0x0F);
  EXPECT_EQ(CharAt(Colour(), 3, 80), 'F');
  EXPECT_EQ(CharAt(Colour(), 4, 1), 'G');
  EXPECT_EQ(CharAt(Colour(), 4, 4), 'J');
  EXPECT_EQ(AttrAt(Colour(), 4, 5), 0x00);
}

TEST_F(ScreenFixture, WritesAreCutAtTheEndOfThePage) {
  Start({});
  uint8_t* page = Colour();
  // Marker bytes just behind the page: the character and attribute places that Y would hit if the
  // write were not cut.
  page[PageBytes] = 0xAA;
  page[4097] = 0xBB;
  // Row 26 column 48 is the page's last cell (offset 4094).
  WriteAt(p, "XYZ", 26, 48, 0x1E);
  EXPECT_EQ(page[4094], 'X');
  EXPECT_EQ(page[4095], 0x1E);
  EXPECT_EQ(page[PageBytes], 0xAA);
  EXPECT_EQ(page[4097], 0xBB);
  // Row 26 starts at offset 4000, so only 48 of the 500 cells fit before the page ends at 4096.
  PaintAttr(p, 500, 26, 1, 0x70);
  EXPECT_EQ(page[PageBytes], 0xAA);
}

TEST_F(ScreenFixture, CharsAndAttributesAreWrittenSeparately) {
  Start({});
  PaintAttr(p, 22, 10, 29, 0x70);
  WriteCharsAt(p, "bar", 10, 29);
  EXPECT_EQ(AttrAt(Colour(), 10, 29), 0x70);
  EXPECT_EQ(CharAt(Colour(), 10, 29), 'b');
  PaintAttr(p, 3, 10, 29, 0x07);
  EXPECT_EQ(CharAt(Colour(), 10, 31), 'r');
  // An empty text and a count of 0 must leave even the attribute of the first cell alone.
  WriteAt(p, "", 1, 1, 0x70);
  PaintAttr(p, 0, 1, 1, 0x70);
  EXPECT_EQ(AttrAt(Colour(), 1, 1), 0x00);
}

TEST_F(ScreenFixture, MonochromeUsesSegmentB000) {
  Start({VideoCard::Mda, 7, true});
  WriteAt(p, "M", 1, 1, 0x07);
  EXPECT_EQ(machine.Video(MonoSegment)[0], 'M');
  EXPECT_EQ(Colour()[0], 0);
  uint8_t saved[PageBytes];
  // Saving and restoring find the segment from the mode in the BIOS data area, not from the one
  // InitScreen stored. The buffer must hold PageBytes.
  SaveScreenPage(p, saved);
  EXPECT_EQ(saved[0], 'M');
  // A changed copy makes the restore visible; putting back the same 'M' would prove nothing.
  saved[0] = 'N';
  RestoreScreenPage(p, saved);
  EXPECT_EQ(machine.Video(MonoSegment)[0], 'N');
}

TEST_F(ScreenFixture, RetraceIsAwaitedOnlyWithSnowCheck) {
  Start({VideoCard::Vga, 3, false});
  WriteAt(p, "no snow here", 1, 1, 0x07);
  // Without the snow check, StoreCells does not touch the display status port.
  EXPECT_EQ(machine.port_reads, 0);
  Start({VideoCard::Cga, 3, false});
  WriteAt(p, "snow", 1, 1, 0x07);
  EXPECT_GE(machine.port_reads, 4);  // at least one read per cell
  EXPECT_EQ(CharAt(Colour(), 1, 4), 'w');
}

TEST_F(ScreenFixture, CursorShapesFollowTheMode) {
  Start({});
  HideCursor(p);
  EXPECT_TRUE(CursorHidden(machine));
  ShowCursor(p);
  EXPECT_EQ(machine.BiosData(BiosCursorStart), 0x06);
  EXPECT_EQ(machine.BiosData(BiosCursorEnd), 0x07);
  // Mode 7 has taller characters, so the cursor lines are 0x0C to 0x0D instead of 0x06 to 0x07.
  Start({VideoCard::Mda, 7, true});
  ShowCursor(p);
  EXPECT_EQ(machine.BiosData(BiosCursorStart), 0x0C);
  EXPECT_EQ(machine.BiosData(BiosCursorEnd), 0x0D);
}

}  // namespace
}  // namespace qvd
