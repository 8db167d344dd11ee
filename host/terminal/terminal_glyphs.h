// How a code page 437 glyph is shown on a terminal that cannot show it as
// Unicode (a locale that is not UTF-8): box drawing through the terminal's
// line-drawing set, or ASCII lines, and every other glyph as a close ASCII
// character. Nothing here is ever a control code or a byte of 80h and above.
#pragma once

#include <cstdint>

namespace qvd {

// The pieces a code page 437 box glyph is drawn with, single and double
// lines alike.
enum class BoxPiece {
  None,  // not a box glyph
  Vertical,
  Horizontal,
  DoubleHorizontal,
  UpperLeft,
  UpperRight,
  LowerLeft,
  LowerRight,
  TeeRight,  // ├: the line goes on to the right
  TeeLeft,   // ┤
  TeeDown,   // ┬
  TeeUp,     // ┴
  Cross,
};

BoxPiece BoxPieceFor(uint8_t code);

// The ASCII character for a box piece: | - = and + for corners, tees and
// crosses.
char AsciiBox(BoxPiece piece);

// A printable ASCII stand-in (20h..7Eh) for any code: letters with accents
// as their base letter, shades and blocks as '#', arrows as < > ^ v, box
// glyphs by AsciiBox.
char Cp437ToAscii(uint8_t code);

}  // namespace qvd
