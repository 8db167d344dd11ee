// The terminal's view of the PC's screen page, drawn through ncursesw.
//
// Each of the 80 x 25 cells is shown as its code page 437 glyph in the PC's
// colours, at the terminal's top left; the rest of a larger terminal stays
// blank. A terminal of 24 rows shows rows 1 to 24, with row 25 in place of
// row 24 while it holds anything; a smaller one shows a notice of the size
// needed instead. Without
// colours (or with NO_COLOR set) the attributes are shown as a monochrome
// display shows them. Outside a UTF-8 locale the glyphs are ASCII stand-ins
// and the terminal's line-drawing set. A shadow of what was last drawn keeps
// unchanged cells out of the update; ncurses then sends only what differs
// from the terminal's screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/machine.h"

struct screen;  // ncurses' SCREEN

namespace qvd {

// A terminal of 24 rows shows the page too: its last row shows page row 25
// whenever that row is not blank, else page row 24.
constexpr int MinimumRows = 24;

// A cell of the page or the terminal, 0-based.
struct ScreenCell {
  int row = 0;
  int col = 0;
  bool operator==(const ScreenCell&) const = default;
};

// Where the terminal's cursor rests while the page's cursor is hidden, so
// that screen readers and braille displays that follow it find what matters:
// in the newest window (the lowest whole frame on the page) the first cell of
// the highlight bar (attribute 70h), else its first text, else its first
// cell; with no window the page's first cell.
ScreenCell RestingCell(const uint8_t* page);

// The page row that a terminal of `terminal_rows` rows shows on its row
// `terminal_row`.
int PageRowShownAt(const uint8_t* page, int terminal_row, int terminal_rows);

// The curses colour number for a PC colour 0..15 (1 blue, 2 green, 3 cyan,
// 4 red, ...), when the terminal has `colours` colours; bright ones fold onto
// 0..7 below 16 colours.
short CursesColour(int pc_colour, int colours);

// What is left readable of the page after the program: its rows up to the
// last that is not blank, as PageText gives them (pc/page_text.h), in UTF-8
// or the ASCII stand-ins.
std::string ExitText(const uint8_t* page, bool utf8 = true);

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

// The lines of the notice shown while the terminal is smaller than the page.
std::string SizeNotice(int rows, int cols);

class TerminalView {
 public:
  TerminalView() = default;
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Takes the terminal. On failure says why in `error`.
  bool Open(std::string& error);
  // Gives the terminal back: modes, cursor, keypad, normal screen.
  void Close();
  bool IsOpen() const { return screen_ != nullptr; }
  // The terminal has no colours, or the user asked for none (NO_COLOR).
  bool Monochrome() const { return colours_ == 0; }
  // The locale's characters are UTF-8; else only ASCII is sent.
  bool Utf8() const { return utf8_; }

  // Brings the terminal up to date with the page and the cursor (0-based).
  void Update(const uint8_t* page, bool cursor_hidden, int cursor_row, int cursor_col);
  // Forgets what was drawn, so the next update draws every cell.
  void Invalidate() { shadow_valid_ = false; }

 private:
  void DrawCell(int row, int col, uint8_t code, uint8_t attr);
  void DrawNotice(int rows, int cols);
  short PairFor(int fore, int back);

  ::screen* screen_ = nullptr;
  int colours_ = 0;  // 0: the terminal has none, or they are not wanted
  bool utf8_ = true;
  bool line_drawing_ = false;  // the terminal has a line-drawing set (acsc)
  bool notice_shown_ = false;
  std::array<uint16_t, PageRows * PageColumns> shadow_{};
  bool shadow_valid_ = false;
  int cursor_shown_ = -1;  // -1: not yet set
  std::array<short, 16 * 8> pairs_{};  // curses pair by fore * 8 + back; 0: none yet
  short next_pair_ = 1;
};

}  // namespace qvd
