// The cell styles: PC attributes as colours or monochrome looks, codes as glyphs.
#include "host/terminal/cell_styles.h"

#include "host/terminal/terminal_glyphs.h"
#include "pc/cp437.h"

#include <curses.h>

namespace qvd {

namespace {

// The terminal's line-drawing character for a box piece.
chtype LineDrawing(BoxPiece piece) {
  switch (piece) {
    case BoxPiece::Vertical: return ACS_VLINE;
    case BoxPiece::Horizontal:
    case BoxPiece::DoubleHorizontal: return ACS_HLINE;
    case BoxPiece::UpperLeft: return ACS_ULCORNER;
    case BoxPiece::UpperRight: return ACS_URCORNER;
    case BoxPiece::LowerLeft: return ACS_LLCORNER;
    case BoxPiece::LowerRight: return ACS_LRCORNER;
    // The piece is named for where its arm points, the curses constant for the side it stands on,
    // so right pairs with LTEE and down with TTEE.
    case BoxPiece::TeeRight: return ACS_LTEE;
    case BoxPiece::TeeLeft: return ACS_RTEE;
    case BoxPiece::TeeDown: return ACS_TTEE;
    case BoxPiece::TeeUp: return ACS_BTEE;
    case BoxPiece::Cross: return ACS_PLUS;
    case BoxPiece::None: break;
  }
  return ' ';
}

}  // namespace

short CursesColour(int pc_colour, int colours) {
  // The PC orders blue, green, red as bits 0, 1, 2; curses the other way.
  static constexpr short Base[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  // The low three bits pick the hue and bit 3 the brightness. Light blue, 9, starts from
  // COLOR_BLUE, 4: it becomes 12 with 16 colours and stays 4 with 8.
  const short base = Base[pc_colour & 7];
  return (pc_colour & 8) && colours >= 16 ? static_cast<short>(base + 8) : base;
}

MonoStyle MonoStyleFor(uint8_t attr) {
  const int fore = attr & 0x0F;
  const int back = (attr >> 4) & 0x07;
  MonoStyle style;
  style.blink = (attr & 0x80) != 0;
  // Foregrounds 0 and 8 both count as black here. The early return leaves bold, reverse and
  // underline off but keeps blink: 88h comes out blinking and invisible.
  if ((fore & 7) == 0 && back == 0) {
    style.invisible = true;
    return style;
  }
  style.bold = (fore & 8) != 0;
  style.reverse = back != 0;
  // 09h is bold and underlined; 11h has a background, so it is reversed instead.
  style.underline = (fore & 7) == 1 && back == 0;
  return style;
}

void CellStyles::Make(int colours, bool utf8, bool line_drawing) {
  for (int attr = 0; attr < 256; ++attr) {
    CellStyle& style = styles_[static_cast<std::size_t>(attr)];
    style = CellStyle{};
    blanked_[static_cast<std::size_t>(attr)] = false;
    if (colours > 0) {
      const int fore = attr & 0x0F;
      const int back = (attr >> 4) & 0x07;
      if (attr & 0x80) style.flags |= StyleBlink;
      // Below 16 colours bold stands in for brightness: 0Fh is colour 7 with bold at 8 colours,
      // and plain 15 at 16.
      if (fore >= 8 && colours < 16) style.flags |= StyleBold;
      style.fg = static_cast<int8_t>(CursesColour(colours < 16 ? fore & 7 : fore, colours));
      style.bg = static_cast<int8_t>(CursesColour(back, colours));
    } else {
      const MonoStyle mono = MonoStyleFor(static_cast<uint8_t>(attr));
      // CellFor then shows a space for whatever code is there.
      blanked_[static_cast<std::size_t>(attr)] = mono.invisible;
      if (mono.bold) style.flags |= StyleBold;
      if (mono.reverse) style.flags |= StyleReverse;
      if (mono.underline) style.flags |= StyleUnderline;
      if (mono.blink) style.flags |= StyleBlink;
    }
  }
  for (int code = 0; code < 256; ++code) {
    ViewCell& glyph = glyphs_[static_cast<std::size_t>(code)];
    glyph = ViewCell{};
    // CellFor ORs glyph and style together, so a colour bit left set here would corrupt the
    // colours of each cell with this glyph.
    glyph.style.fg = glyph.style.bg = 0;  // the style's
    if (utf8) {
      glyph.ch = Cp437ToUnicode(static_cast<uint8_t>(code));
      continue;
    }
    const BoxPiece piece = BoxPieceFor(static_cast<uint8_t>(code));
    glyph.ch = static_cast<unsigned char>(Cp437ToAscii(static_cast<uint8_t>(code)));
    if (piece != BoxPiece::None && line_drawing) {
      const chtype ch = LineDrawing(piece);
      // An ACS value mixes a character with attribute bits. Only the character fits in ch; the
      // alternate set has to travel as a style flag, or the terminal would show a plain letter.
      glyph.ch = static_cast<char32_t>(ch & A_CHARTEXT);
      if (ch & A_ALTCHARSET) glyph.style.flags |= StyleLineDrawing;
    }
  }
}

}  // namespace qvd
