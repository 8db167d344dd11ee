// How a page cell (a code and an attribute) looks on the terminal: its glyph,
// its colours or, without colours, its monochrome attributes.
#pragma once

#include <array>
#include <cstdint>

#include "host/terminal/terminal_output.h"

namespace qvd {

// The curses colour number for a PC colour 0..15 (1 blue, 2 green, 3 cyan,
// 4 red, ...), when the terminal has `colours` colours; bright ones fold onto
// 0..7 below 16 colours.
short CursesColour(int pc_colour, int colours);

// How a monochrome display shows an attribute: bright foreground bold, any
// background reverse, foreground 1 on black underlined, black on black (00h,
// 08h and their blinking forms) not at all.
struct MonoStyle {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
  bool invisible = false;
  bool operator==(const MonoStyle&) const = default;
};
MonoStyle MonoStyleFor(uint8_t attr);

// Each attribute's style and each code's glyph, worked out once for a
// terminal.
class CellStyles {
 public:
  // `colours`: 0 (monochrome), 8 or 16. Outside UTF-8 the glyphs are ASCII
  // stand-ins, box pieces from the line-drawing set where there is one.
  void Make(int colours, bool utf8, bool line_drawing);
  // A glyph's cell has no colours and a style's no character: a cell is the
  // two, bit by bit.
  ViewCell CellFor(uint8_t code, uint8_t attr) const {
    ViewCell style;
    style.ch = 0;
    style.style = styles_[attr];
    return std::bit_cast<ViewCell>(std::bit_cast<uint64_t>(glyphs_[blanked_[attr] ? ' ' : code]) |
                                   std::bit_cast<uint64_t>(style));
  }

 private:
  std::array<CellStyle, 256> styles_{};  // by attribute
  std::array<bool, 256> blanked_{};      // by attribute: shown as a blank
  std::array<ViewCell, 256> glyphs_{};   // by code
};

}  // namespace qvd
