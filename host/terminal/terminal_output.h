// The output layer under the terminal view: a model of what the terminal
// shows, and the fewest bytes that change it into a new picture, written with
// the terminal's own capabilities (terminfo) and sent in one write(2).
//
// It keeps what it last sent (cells, colours, cursor, scroll region), so an
// update costs only the cells that differ: rows that moved are scrolled in a
// scroll region, runs of blanks are erased, the cursor takes its cheapest
// move, and a colour change names only what changes, in one sequence.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/term_caps.h"

namespace qvd {

// How a cell looks: curses colour numbers (-1: the terminal's default) and
// attribute bits.
struct CellStyle {
  int8_t fg = -1;
  int8_t bg = -1;
  uint8_t flags = 0;
  bool operator==(const CellStyle&) const = default;
};
constexpr uint8_t StyleBold = 1;
constexpr uint8_t StyleBlink = 2;
constexpr uint8_t StyleReverse = 4;
constexpr uint8_t StyleUnderline = 8;
constexpr uint8_t StyleLineDrawing = 16;  // `ch` is a character of the line-drawing set

struct ViewCell {
  char32_t ch = U' ';
  CellStyle style;
  uint8_t spare = 0;  // no padding: cells and rows compare as bytes
  bool operator==(const ViewCell& other) const {
    return std::bit_cast<uint64_t>(*this) == std::bit_cast<uint64_t>(other);
  }
};
static_assert(sizeof(ViewCell) == 8);

class TerminalOutput {
 public:
  TerminalOutput(TermCaps caps, int fd) : caps_(std::move(caps)), fd_(fd) {}

  // Sets the picture's size and the terminal's width; forgets what is shown,
  // so the next Render clears the terminal and draws every cell.
  void Reset(int rows, int cols, int terminal_cols);
  // Forgets what is shown (the terminal was written by someone else).
  void Invalidate() { valid_ = false; }
  // Forgets everything known of the terminal: cells, cursor, attributes,
  // character set, scroll region (another program has used it).
  void Forget();
  // The sequences that select the curses colour numbers 0..15 (foreground,
  // background), instead of the terminal's setaf and setab of them.
  void SetColours(std::array<std::string, 16> fg, std::array<std::string, 16> bg) {
    colours_ = Colours{std::move(fg), std::move(bg)};
  }
  // Waits until the terminal takes more output; false gives the output
  // left up. Without it, a write waits in poll(2) for as long as it takes.
  using WriteWait = std::function<bool(int fd)>;
  void SetWriteWait(WriteWait wait) { write_wait_ = std::move(wait); }
  // A flush has given output up: the terminal did not take it.
  bool GaveUp() const { return gave_up_; }
  // Appends what brings the terminal to `cells` (rows x cols, row by row)
  // with the cursor at (cursor_row, cursor_col), shown or hidden; a row of
  // -1 leaves it where the drawing ends.
  void Render(const ViewCell* cells, bool cursor_visible, int cursor_row, int cursor_col);
  // Appends bytes that leave the picture as it is (mode switches, the bell).
  void Append(std::string_view bytes) { out_ += bytes; }
  // Appends what gives the terminal back: full scroll region, plain
  // attributes, the normal character set, the cursor shown.
  void AppendRestore(int terminal_rows);
  // Sends what was appended in one write. False when the terminal is gone.
  bool Flush();
  const std::string& Pending() const { return out_; }
  // The capability with its parameters, as terminfo spells it.
  std::string Param(const std::string& cap, int a, int b = 0) const;

 private:
  enum class Charset { Unknown, Normal, LineDrawing };
  ViewCell* ShownRow(int row) { return shown_.data() + static_cast<size_t>(row * cols_); }
  void Clear(const ViewCell* cells);
  void TryScroll(const ViewCell* cells);
  void Scroll(int top, int bottom, int by);
  void DrawRow(const ViewCell* row_cells, int row);
  void MoveTo(int row, int col, const ViewCell* row_cells);
  void SetStyle(const CellStyle& style);
  void PutGlyph(const ViewCell& cell);
  void AddSgr(const std::string& sequence, std::size_t start);
  std::string Colour(int colour, bool foreground) const;

  // Param's last answers: terminfo's formatting costs more than the rest
  // of a cursor move's choice.
  struct ParamMemo {
    std::string cap;
    int a = 0, b = 0;
    std::string text;
  };
  mutable std::array<ParamMemo, 64> param_memo_{};
  TermCaps caps_;
  int fd_;
  std::string out_;
  int rows_ = 0, cols_ = 0, terminal_cols_ = 0;
  bool valid_ = false;
  std::vector<ViewCell> shown_;  // UnknownCell where the terminal's cell is not known
  std::vector<int> diff_;        // TryScroll's, kept to spare allocations
  std::vector<ViewCell> unknown_row_;
  int cur_row_ = -1, cur_col_ = -1;  // -1: not known
  bool style_known_ = false;
  CellStyle style_;
  Charset charset_ = Charset::Unknown;
  bool charset_used_ = false;                 // the line-drawing set was ever selected
  int region_top_ = -1, region_bottom_ = -1;  // -1: not known
  int cursor_visible_ = -1;                   // -1: not known
  struct Colours {
    std::array<std::string, 16> fg, bg;
  };
  std::optional<Colours> colours_;
  WriteWait write_wait_;
  bool gave_up_ = false;
};

}  // namespace qvd
