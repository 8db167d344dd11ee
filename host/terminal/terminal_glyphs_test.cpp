// What the terminal shows where it cannot show a glyph or a colour: the
// ASCII stand-ins and line pieces of code page 437, and the attributes as a
// monochrome display shows them.
#include <gtest/gtest.h>

#include <array>

#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_view.h"

namespace qvd {
namespace {

TEST(Cp437ToAscii, EveryCodeIsPrintableAscii) {
  // An int counter, since a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    const char ch = Cp437ToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << std::hex << code;
    // 7Fh is left out because it is a glyph here, shown as '^', although it lies next to the plain
    // ASCII codes that must map to themselves.
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(ch, code);
    }
  }
}

TEST(Cp437ToAscii, CloseStandIns) {
  struct Case {
    uint8_t code;
    char ascii;
  };
  // Samples each route through Cp437ToAscii: the low table (1Bh), the high table (F1h is entry
  // 71h, '+') and the box pieces (C9h is entry 16h of the box table, UpperLeft, so '+').
  const Case cases[] = {
      {0x00, ' '},
      {0x1B, '<'},
      {0x1A, '>'},
      {0x18, '^'},
      {0x19, 'v'},
      {0x07, 'o'},
      {0x80, 'C'},
      {0x82, 'e'},
      {0x8E, 'A'},
      {0x99, 'O'},
      {0xA4, 'n'},
      {0xE1, 'B'},
      {0xB0, '#'},
      {0xB2, '#'},
      {0xDB, '#'},
      {0xFE, '#'},
      {0xFF, ' '},
      {0xF1, '+'},
      // boxes: single and double lines, corners, tees and crosses
      {0xB3, '|'},
      {0xBA, '|'},
      {0xC4, '-'},
      {0xCD, '='},
      {0xC9, '+'},
      {0xD5, '+'},
      {0xB5, '+'},
      {0xC6, '+'},
      {0xCE, '+'},
      {0xD9, '+'},
  };
  // The cast to int makes a failure print the code as a hex number; a uint8_t would be streamed as
  // a character.
  for (const Case c : cases) EXPECT_EQ(Cp437ToAscii(c.code), c.ascii) << std::hex << int(c.code);
}

TEST(BoxPieceFor, TheFramesGlyphs) {
  using B = BoxPiece;
  // B2h and DBh are the neighbours just outside the box range B3h..DAh, so they catch a bound that
  // is off by one. D5h and C9h mix and double their lines yet share one piece.
  const std::array<std::pair<uint8_t, BoxPiece>, 12> cases = {{
      {0xD5, B::UpperLeft},
      {0xB8, B::UpperRight},
      {0xD4, B::LowerLeft},
      {0xBE, B::LowerRight},
      {0xC9, B::UpperLeft},
      {0xBC, B::LowerRight},
      {0xB5, B::TeeLeft},
      {0xC6, B::TeeRight},
      {0xCD, B::DoubleHorizontal},
      {0xB3, B::Vertical},
      {0xB2, B::None},
      {0xDB, B::None},
  }};
  for (const auto& [code, piece] : cases)
    EXPECT_EQ(BoxPieceFor(code), piece) << std::hex << int(code);
}

TEST(MonoStyleFor, AsAMonochromeDisplayShowsAttributes) {
  struct Case {
    uint8_t attr;
    MonoStyle style;  // bold, reverse, underline, blink, invisible
  };
  // Bit 7 adds blink and bit 3 bold, but black on black stays invisible: 08h expects no bold,
  // while 80h still expects blink. Foreground 1 underlines on black only, so 71h is plain reverse.
  const Case cases[] = {
      {0x07, {}},
      {0x0F, {true, false, false, false, false}},
      {0x70, {false, true, false, false, false}},
      {0x7F, {true, true, false, false, false}},
      {0x01, {false, false, true, false, false}},
      {0x09, {true, false, true, false, false}},
      {0x71, {false, true, false, false, false}},  // underline only on black
      {0x00, {false, false, false, false, true}},
      {0x08, {false, false, false, false, true}},
      {0x80, {false, false, false, true, true}},
      {0x87, {false, false, false, true, false}},
  };
  for (const Case c : cases) EXPECT_EQ(MonoStyleFor(c.attr), c.style) << std::hex << int(c.attr);
}

TEST(ExitText, AsciiOutsideUtf8) {
  std::array<uint8_t, PageBytes> page{};
  const uint8_t row[] = {0xC9, 0xCD, 0xBB, ' ', 0x82, 0x1B, 0x07, 0xB1};
  // A cell is two bytes with the character first, so the codes go to even offsets. The attributes
  // stay 0, which MonoStyleFor calls invisible, yet the text is expected to be readable.
  for (std::size_t i = 0; i < sizeof row; ++i) page[i * 2] = row[i];
  // The zero cells after B1h and the rows below count as blank, leaving one line of eight
  // characters and its newline.
  EXPECT_EQ(ExitText(page.data(), false), "+=+ e<o#\n");
}

}  // namespace
}  // namespace qvd
