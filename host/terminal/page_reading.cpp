// The page read for the terminal: the resting cell, the row shown at 24 rows, the exit text.
#include "host/terminal/page_reading.h"

#include <optional>

#include "host/terminal/terminal_glyphs.h"
#include "pc/frame_glyphs.h"
#include "pc/machine.h"
#include "pc/page_text.h"

namespace qvd {

namespace {

// The highlight bar's look.
constexpr uint8_t BarAttr = 0x70;

uint8_t Glyph(const uint8_t* page, int row, int col) { return page[row * RowBytes + col * 2]; }
uint8_t CellAttr(const uint8_t* page, int row, int col) {
  return page[row * RowBytes + col * 2 + 1];
}
bool BlankGlyph(uint8_t code) { return code == 0x00 || code == ' ' || code == 0xFF; }

// A window's frame on the page, 0-based and inclusive.
struct Frame {
  int top, left, bottom, right;
};

// The whole frame of a window whose top left corner is at (top, left): the
// corner, "═╡" of its title, a top right corner on the same row, and both
// sides unbroken down to their bottom corners. A window that a newer one
// covers in part has lost some of that.
std::optional<Frame> WholeFrameAt(const uint8_t* page, int top, int left) {
  if (left + 2 >= PageColumns || Glyph(page, top, left) != FrameTopLeft ||
      Glyph(page, top, left + 1) != FrameHorizontal ||
      Glyph(page, top, left + 2) != FrameTitleOpen) {
    return std::nullopt;
  }
  int right = left + 3;
  while (right < PageColumns && Glyph(page, top, right) != FrameTopRight) ++right;
  if (right == PageColumns) return std::nullopt;
  for (int row = top + 1; row < PageRows; ++row) {
    const uint8_t l = Glyph(page, row, left);
    const uint8_t r = Glyph(page, row, right);
    if (l == FrameBottomLeft && r == FrameBottomRight) return Frame{top, left, row, right};
    if (l != FrameVertical || r != FrameVertical) return std::nullopt;
  }
  return std::nullopt;
}

// The first cell, in reading order, of the rectangle's cells that `wanted`
// accepts.
template <typename Wanted>
std::optional<ScreenCell> FirstCell(int top, int left, int bottom, int right, Wanted wanted) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      if (wanted(row, col)) return ScreenCell{row, col};
    }
  }
  return std::nullopt;
}

bool RowBlank(const uint8_t* page, int row) {
  for (int col = 0; col < PageColumns; ++col) {
    if (!BlankGlyph(Glyph(page, row, col)) || (CellAttr(page, row, col) & 0x70) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

ScreenCell RestingCell(const uint8_t* page) {
  std::optional<Frame> newest;
  for (int row = 0; row < PageRows; ++row) {
    for (int col = 0; col < PageColumns; ++col) {
      // Windows open below the ones they leave whole, so the lowest whole
      // frame is the newest window.
      if (auto frame = WholeFrameAt(page, row, col)) newest = frame;
    }
  }
  if (!newest) return ScreenCell{0, 0};
  const Frame& f = *newest;
  const int top = f.top + 1, left = f.left + 1, bottom = f.bottom - 1, right = f.right - 1;
  if (top > bottom || left > right) return ScreenCell{f.top, f.left};
  if (auto bar = FirstCell(top, left, bottom, right,
                           [&](int r, int c) { return CellAttr(page, r, c) == BarAttr; })) {
    return *bar;
  }
  if (auto text = FirstCell(top, left, bottom, right,
                            [&](int r, int c) { return !BlankGlyph(Glyph(page, r, c)); })) {
    return *text;
  }
  return ScreenCell{top, left};
}

int PageRowShownAt(const uint8_t* page, int terminal_row, int terminal_rows) {
  if (terminal_rows >= PageRows || terminal_row < MinimumRows - 1) return terminal_row;
  return RowBlank(page, PageRows - 1) ? terminal_row : PageRows - 1;
}

std::string ExitText(const uint8_t* page, bool utf8) {
  return PageText(page, 1, LastTextRow(page), utf8 ? nullptr : Cp437ToAscii);
}

}  // namespace qvd
