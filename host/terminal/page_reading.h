// What the terminal reads off the page beside its cells: where the cursor
// rests while the page hides it, which page row a short terminal shows, and
// the text left readable after the program.
#pragma once

#include <cstdint>
#include <string>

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

// What is left readable of the page after the program: its rows up to the
// last that is not blank, as PageText gives them (pc/page_text.h), in UTF-8
// or the ASCII stand-ins.
std::string ExitText(const uint8_t* page, bool utf8 = true);

}  // namespace qvd
