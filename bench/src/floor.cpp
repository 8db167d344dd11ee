// The fewest bytes a screen change could take, under a simple cost model.
#include "floor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

namespace {

size_t Digits(int n) { return std::to_string(n).size(); }

struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Pen&) const = default;
};

Pen PenOf(const Cell& c) { return Pen{c.fg, c.bg, c.bold, c.reverse}; }

// The SGR parameter for one colour: 39/49 default, 3N/4N, 9N/10N, 38;5;N.
size_t ColourParam(int index, bool foreground) {
  if (index < 0) return 2;
  if (index < 8) return 2;
  if (index < 16) return foreground ? 2 : 3;
  if (index < 256) return 5 + Digits(index);
  return 16;  // 38;2;R;G;B, about
}

// Length of ESC [ params m for a list of parameter lengths.
size_t SgrLen(const std::vector<size_t>& params) {
  size_t len = 3;
  for (size_t p : params) len += p;
  return len + (params.empty() ? 0 : params.size() - 1);
}

// The shortest SGR from `from` to `to`: only what changes, or a reset to
// default followed by what is not default.
size_t SgrChange(const Pen& from, const Pen& to) {
  if (from == to) return 0;
  std::vector<size_t> step;
  if (from.fg != to.fg) step.push_back(ColourParam(to.fg, true));
  if (from.bg != to.bg) step.push_back(ColourParam(to.bg, false));
  if (from.bold != to.bold) step.push_back(to.bold ? 1 : 2);
  if (from.reverse != to.reverse) step.push_back(to.reverse ? 1 : 2);
  std::vector<size_t> reset = {1};
  if (to.fg >= 0) reset.push_back(ColourParam(to.fg, true));
  if (to.bg >= 0) reset.push_back(ColourParam(to.bg, false));
  if (to.bold) reset.push_back(1);
  if (to.reverse) reset.push_back(1);
  return std::min(SgrLen(step), SgrLen(reset));
}

size_t CellBytes(const Cell& c) { return c.ch == 0 ? 1 : Utf8Len(c.ch); }

// The cheapest move of the cursor from (row, col) to (to_row, to_col), all
// 0-based; row < 0 means the position is unknown.
size_t MoveCost(int row, int col, int to_row, int to_col) {
  size_t best = CupLen(to_row + 1, to_col + 1);
  if (row < 0) return best;
  auto horizontal = [&](int from) -> size_t {
    if (from == to_col) return 0;
    if (to_col == 0) return 1;  // CR
    const int n = to_col > from ? to_col - from : from - to_col;
    const size_t relative = n == 1 ? 3 : 3 + Digits(n);  // ESC [ n C / D
    return std::min(relative, 3 + Digits(to_col + 1));   // ESC [ n G
  };
  if (row == to_row) best = std::min(best, horizontal(col));
  if (row + 1 == to_row) best = std::min(best, 1 + horizontal(col));  // LF keeps the column
  return best;
}

}  // namespace

size_t Utf8Len(uint32_t ch) {
  if (ch < 0x80) return 1;
  if (ch < 0x800) return 2;
  if (ch < 0x10000) return 3;
  return 4;
}

size_t CupLen(int row, int col) {
  if (row == 1 && col == 1) return 3;    // ESC [ H
  if (col == 1) return 3 + Digits(row);  // ESC [ r H
  if (row == 1) return 4 + Digits(col);  // ESC [ ; c H
  return 4 + Digits(row) + Digits(col);  // ESC [ r ; c H
}

size_t CellFloor(const Screen& before, const Screen& after, int cols) {
  size_t bytes = 0;
  int row = -1;
  int col = -1;
  Pen pen;  // assume the terminal's pen is at its default when the answer starts
  const int rows = static_cast<int>(after.size()) / cols;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const size_t i = static_cast<size_t>(r * cols + c);
      if (SameCell(before[i], after[i])) continue;
      size_t move = MoveCost(row, col, r, c);
      // Rewriting a short gap of unchanged cells in the current pen may be
      // cheaper than moving over it.
      if (row == r && col >= 0 && c > col && c - col <= 8) {
        size_t gap = 0;
        bool same_pen = true;
        for (int g = col; g < c; ++g) {
          const Cell& cell = after[static_cast<size_t>(r * cols + g)];
          same_pen = same_pen && PenOf(cell) == pen;
          gap += CellBytes(cell);
        }
        if (same_pen) move = std::min(move, gap);
      }
      bytes += move;
      bytes += SgrChange(pen, PenOf(after[i]));
      pen = PenOf(after[i]);
      bytes += CellBytes(after[i]);
      row = r;
      col = c + 1;
    }
  }
  return bytes;
}

size_t ChangedCells(const Screen& before, const Screen& after) {
  size_t n = 0;
  for (size_t i = 0; i < after.size() && i < before.size(); ++i)
    n += SameCell(before[i], after[i]) ? 0 : 1;
  return n;
}

}  // namespace bench
