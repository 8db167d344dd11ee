// The VGA's colours as palette entries or exact 24-bit values.
#include "host/terminal/palette.h"

#include <cstring>

namespace qvd {

namespace {

// curses numbers red 1 and blue 4, the PC blue 1 and red 4.
int PcColourOfCurses(int curses_colour) {
  // Bits 0 and 2 trade places while bit 1 and the bright bit 8 stay: curses 3 (011) becomes PC 6
  // (110), and curses 12 (1100) becomes PC 9 (1001).
  const int base = curses_colour & 7;
  return (curses_colour & 8) | ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
}

std::string Direct(int sgr, uint32_t rgb) {
  // The red channel is not masked, so rgb must stay within 24 bits; with sgr 38 (foreground),
  // AA5500 gives "\033[38;2;170;85;0m".
  return "\033[" + std::to_string(sgr) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

}  // namespace

ColourDepth DepthOf(const TermCaps& caps, const char* colorterm) {
  // Checked before the colour count, so a terminal whose description gives only 8 colours still
  // gets exact values. The match is exact and case-sensitive.
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::Direct;
  }
  return caps.colours >= 256 ? ColourDepth::Indexed : ColourDepth::Theme;
}

int VgaPaletteEntry(int pc_colour) {
  static constexpr int Entries[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                      240, 63, 83, 87, 203, 207, 227, 231};
  return Entries[pc_colour & 15];
}

uint32_t VgaRgb(int pc_colour) {
  const uint32_t bright = (pc_colour & 8) ? 0x55 : 0;
  uint32_t r = ((pc_colour & 4) ? 0xAA : 0) + bright;
  uint32_t g = ((pc_colour & 2) ? 0xAA : 0) + bright;
  const uint32_t b = ((pc_colour & 1) ? 0xAA : 0) + bright;
  // Compares the whole number, so bright 14 keeps its green and stays yellow, FFFF55.
  if (pc_colour == 6) g = 0x55;  // brown, not dark yellow
  return r << 16 | g << 8 | b;
}

ColourSequences VgaSequences(const TermCaps& caps, ColourDepth depth) {
  ColourSequences seq;
  // Indexed by curses number but coloured by PC number; for Theme every string stays empty.
  for (int n = 0; n < 16; ++n) {
    const int pc = PcColourOfCurses(n);
    if (depth == ColourDepth::Direct) {
      seq.fg[n] = Direct(38, VgaRgb(pc));
      seq.bg[n] = Direct(48, VgaRgb(pc));
    } else if (depth == ColourDepth::Indexed) {
      seq.fg[n] = WithParams(caps.setaf, VgaPaletteEntry(pc));
      seq.bg[n] = WithParams(caps.setab, VgaPaletteEntry(pc));
    }
  }
  return seq;
}

}  // namespace qvd
