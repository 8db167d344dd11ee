// The colours the page's 16 colours are sent as. The terminal's own 16
// (its theme) make light grey whatever the theme says; the PC showed the
// VGA's fixed colours (light grey AAAAAA, white FFFFFF, brown AA5500), which
// a terminal of 256 colours comes close to with its palette and one that
// takes 24-bit colour shows exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/term_caps.h"

namespace qvd {

enum class Palette {
  Terminal,  // the terminal's 16 theme colours
  Vga,       // the VGA's colours, where the terminal can show them
};

// What a terminal can show of the VGA's colours.
enum class ColourDepth {
  Theme,    // only its 16 (or 8) theme colours
  Indexed,  // a palette of 256: the nearest entries
  Direct,   // 24-bit colour: the exact values
};

// How deep the terminal's colour goes: 24-bit when COLORTERM says so
// (`colorterm`: its value, or null), a palette when it has 256 colours.
ColourDepth DepthOf(const TermCaps& caps, const char* colorterm);

// The xterm 256-colour palette entry nearest each VGA colour, by PC colour
// (0 black, 1 blue, ..., 7 light grey, 8 dark grey, ..., 15 white).
int VgaPaletteEntry(int pc_colour);

// The VGA's value of a PC colour, as 0xRRGGBB: 00, AA, 55 or FF a channel.
uint32_t VgaRgb(int pc_colour);

// The SGR sequences that select each of the 16 curses colour numbers as
// foreground and background, for a depth other than Theme.
struct ColourSequences {
  std::array<std::string, 16> fg, bg;
};
ColourSequences VgaSequences(const TermCaps& caps, ColourDepth depth);

}  // namespace qvd
