// The output layer: the terminal's picture kept, and the fewest bytes that change it.
#include "host/terminal/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <curses.h>

#include "pc/cp437.h"

namespace qvd {

namespace {

// What a scroll costs besides the rows: its region, a move and a line feed.
constexpr int ScrollOverhead = 14;

// The parameters of a select-graphic-rendition sequence (ESC [ params m),
// or false for any other sequence.
bool SgrParams(std::string_view seq, std::string_view& params) {
  if (seq.size() < 3 || seq[0] != '\033' || seq[1] != '[' || seq.back() != 'm') return false;
  params = seq.substr(2, seq.size() - 3);
  for (char c : params) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  return true;
}

constexpr uint8_t Attributes = StyleBold | StyleBlink | StyleReverse | StyleUnderline;

// Stands for a cell whose look on the terminal is not known; no picture has it.
constexpr ViewCell UnknownCell{0xFFFFFFFF, {}, 0};

bool SameRow(const ViewCell* a, const ViewCell* b, int cols) {
  return std::memcmp(a, b, sizeof(ViewCell) * static_cast<size_t>(cols)) == 0;
}

// About what drawing `next` over `shown` costs, in bytes: a cursor move for
// each run of changed cells, and the cells (short gaps are written over).
int RowCost(const ViewCell* next, const ViewCell* shown, int cols) {
  constexpr int MoveBytes = 6;
  constexpr int GapWritten = 4;
  int cost = 0;
  int last = -1;
  for (int c = 0; c < cols; ++c) {
    if (next[c] == shown[c]) continue;
    cost += last >= 0 && c - last <= GapWritten ? c - last : MoveBytes + 1;
    last = c;
  }
  return cost;
}

}  // namespace

std::string TerminalOutput::Param(const std::string& cap, int a, int b) const {
  if (cap.empty()) return {};
  const std::size_t slot = (static_cast<std::size_t>(a) * 31 + static_cast<std::size_t>(b) * 7 +
                            cap.size() + static_cast<unsigned char>(cap.back())) %
                           param_memo_.size();
  ParamMemo& memo = param_memo_[slot];
  if (memo.a == a && memo.b == b && memo.cap == cap) return memo.text;
  memo = ParamMemo{cap, a, b, WithParams(cap, a, b)};
  return memo.text;
}

void TerminalOutput::Reset(int rows, int cols, int terminal_cols) {
  rows_ = rows;
  cols_ = cols;
  terminal_cols_ = terminal_cols;
  shown_.assign(static_cast<size_t>(rows * cols), UnknownCell);
  valid_ = false;
}

void TerminalOutput::Render(const ViewCell* cells, bool cursor_visible, int cursor_row,
                            int cursor_col) {
  if (!cursor_visible && cursor_visible_ != 0) {
    out_ += caps_.civis;
    cursor_visible_ = 0;
  }
  if (!valid_) {
    Clear(cells);
  } else {
    TryScroll(cells);
  }
  for (int row = 0; row < rows_; ++row) DrawRow(cells + row * cols_, row);
  if (cursor_row >= 0 && cursor_row < rows_ && cursor_col >= 0 && cursor_col < cols_) {
    MoveTo(cursor_row, cursor_col, nullptr);
  }
  if (cursor_visible && cursor_visible_ != 1) {
    out_ += caps_.cnorm;
    cursor_visible_ = 1;
  }
}

// Clears the terminal in the colour most of the picture's blanks have, when
// erasing paints the background; those cells then need nothing more.
void TerminalOutput::Clear(const ViewCell* cells) {
  CellStyle blank;
  if (caps_.bce) {
    std::vector<std::pair<CellStyle, int>> counts;
    for (int i = 0; i < rows_ * cols_; ++i) {
      if (cells[i].ch != U' ' || cells[i].style.flags != 0) continue;
      auto it = counts.begin();
      while (it != counts.end() && !(it->first == cells[i].style)) ++it;
      if (it == counts.end())
        counts.push_back({cells[i].style, 1});
      else
        ++it->second;
    }
    int most = 0;
    for (const auto& [style, count] : counts) {
      if (count > most) {
        most = count;
        blank = style;
      }
    }
  }
  style_known_ = false;
  SetStyle(blank);
  out_ += caps_.clear;
  shown_.assign(shown_.size(), ViewCell{U' ', blank});
  cur_row_ = cur_col_ = -1;
  if (caps_.clear.rfind(caps_.home, 0) == 0 && !caps_.home.empty()) cur_row_ = cur_col_ = 0;
  valid_ = true;
}

// Finds the one scroll of a block of rows that saves the most cells, and
// makes it when it pays.
void TerminalOutput::TryScroll(const ViewCell* cells) {
  if (caps_.csr.empty() || (caps_.ind.empty() && caps_.indn.empty())) return;
  auto next_row = [&](int r) { return cells + r * cols_; };
  auto same = [&](int next, int shown) { return SameRow(next_row(next), ShownRow(shown), cols_); };
  // What each row costs drawn over what it shows, and drawn from nothing.
  diff_.assign(static_cast<size_t>(rows_), 0);
  std::vector<int>& diff = diff_;
  if (unknown_row_.size() != static_cast<size_t>(cols_))
    unknown_row_.assign(static_cast<size_t>(cols_), UnknownCell);
  const std::vector<ViewCell>& unknown = unknown_row_;
  int changed_rows = 0;
  for (int r = 0; r < rows_; ++r) {
    if (same(r, r)) continue;
    diff[static_cast<size_t>(r)] = RowCost(next_row(r), ShownRow(r), cols_);
    ++changed_rows;
  }
  if (changed_rows < 2) return;
  int best_score = 0, best_top = 0, best_bottom = 0, best_by = 0;
  const bool can_down = !caps_.ri.empty() || !caps_.rin.empty();
  for (int k = 1; k < rows_ - 1; ++k) {
    for (int dir : {1, -1}) {
      if (dir < 0 && !can_down) continue;
      // A run of rows r whose new content is shown now at r + dir * k.
      int r = dir > 0 ? 0 : k;
      const int end = dir > 0 ? rows_ - k : rows_;
      while (r < end) {
        if (diff[static_cast<size_t>(r)] == 0 || !same(r, r + dir * k)) {
          ++r;
          continue;
        }
        const int a = r;
        int gain = 0;
        while (r < end && same(r, r + dir * k)) gain += diff[static_cast<size_t>(r++)];
        const int b = r - 1;
        const int top = dir > 0 ? a : a - k, bottom = dir > 0 ? b + k : b;
        const int first_exposed = dir > 0 ? b + 1 : a - k;
        int loss = 0;
        for (int e = first_exposed; e < first_exposed + k; ++e) {
          loss += RowCost(next_row(e), unknown.data(), cols_) - diff[static_cast<size_t>(e)];
        }
        const int score = gain - loss - ScrollOverhead;
        if (score > best_score) {
          best_score = score;
          best_top = top;
          best_bottom = bottom;
          best_by = dir * k;
        }
      }
    }
  }
  if (best_by != 0) Scroll(best_top, best_bottom, best_by);
}

// Scrolls rows top..bottom up by `by` rows (down when negative); the rows
// that come in are not known until drawn.
void TerminalOutput::Scroll(int top, int bottom, int by) {
  if (region_top_ != top || region_bottom_ != bottom) {
    out_ += Param(caps_.csr, top, bottom);
    region_top_ = top;
    region_bottom_ = bottom;
    cur_row_ = cur_col_ = -1;  // most terminals home the cursor
  }
  const int k = by > 0 ? by : -by;
  const std::size_t row_cells = static_cast<size_t>(cols_);
  const std::size_t moved = static_cast<size_t>(bottom - top + 1 - k) * row_cells;
  if (by > 0) {
    MoveTo(bottom, 0, nullptr);
    if (k > 1 && !caps_.indn.empty())
      out_ += Param(caps_.indn, k);
    else
      for (int i = 0; i < k; ++i) out_ += caps_.ind;
    std::memmove(ShownRow(top), ShownRow(top + k), moved * sizeof(ViewCell));
    std::fill(ShownRow(bottom - k + 1), ShownRow(bottom + 1), UnknownCell);
  } else {
    MoveTo(top, 0, nullptr);
    if (k > 1 && !caps_.rin.empty())
      out_ += Param(caps_.rin, k);
    else
      for (int i = 0; i < k; ++i) out_ += caps_.ri;
    std::memmove(ShownRow(top + k), ShownRow(top), moved * sizeof(ViewCell));
    std::fill(ShownRow(top), ShownRow(top + k), UnknownCell);
  }
}

void TerminalOutput::DrawRow(const ViewCell* next, int row) {
  ViewCell* shown = ShownRow(row);
  if (SameRow(shown, next, cols_)) return;
  auto changed = [&](int c) { return !(shown[c] == next[c]); };
  // The last cell of a terminal that wraps at once would scroll the screen.
  const bool last_row_cut = caps_.am && !caps_.xenl && row == rows_ - 1 && terminal_cols_ == cols_;
  for (int c = 0; c < cols_; ++c) {
    if (!changed(c) || (last_row_cut && c == cols_ - 1)) continue;
    const ViewCell& cell = next[c];
    const bool erasable = cell.ch == U' ' && cell.style.flags == 0 &&
                          (caps_.bce || (cell.style.fg < 0 && cell.style.bg < 0));
    if (erasable) {
      int n = 1;
      while (c + n < cols_ && next[c + n] == cell) ++n;
      int last_changed = c;
      for (int i = c; i < c + n; ++i) {
        if (changed(i)) last_changed = i;
      }
      bool later = false;
      for (int i = c + n; i < cols_ && !later; ++i) later = changed(i);
      const int write_cost = last_changed - c + 1;
      const bool to_end = c + n == cols_ && terminal_cols_ == cols_ && !caps_.el.empty();
      std::string erase;
      if (to_end && !later) {
        erase = caps_.el;
      } else if (!caps_.ech.empty()) {
        erase = Param(caps_.ech, n);
        if (later) erase += Param(caps_.cuf, n);  // roughly what the move on costs
      }
      if (!erase.empty() && erase.size() < static_cast<size_t>(write_cost)) {
        MoveTo(row, c, next);
        SetStyle(cell.style);
        out_ += to_end && !later ? caps_.el : Param(caps_.ech, n);
        std::fill(shown + c, shown + c + n, cell);
        c += n - 1;
        continue;
      }
    }
    MoveTo(row, c, next);
    SetStyle(cell.style);
    PutGlyph(cell);
    shown[c] = cell;
  }
}

// The cheapest way there: an absolute move, a row move and a column move, a
// carriage return, a relative move, or the cells in between written again
// when they already show what they must.
void TerminalOutput::MoveTo(int row, int col, const ViewCell* next) {
  if (cur_row_ == row && cur_col_ == col) return;
  auto horizontal = [&](int from, std::string& best) {
    auto consider = [&](std::string candidate) {
      if (!candidate.empty() && (best.empty() || candidate.size() < best.size()))
        best = std::move(candidate);
    };
    if (from == col) {
      best.clear();
      return;
    }
    consider(Param(caps_.hpa, col));
    if (!caps_.cr.empty()) consider(col == 0 ? caps_.cr : caps_.cr + Param(caps_.cuf, col));
    if (from >= 0 && col > from) {
      consider(Param(caps_.cuf, col - from));
      // The cells in between, written again as they are.
      if (next != nullptr && style_known_ && col - from <= 8) {
        std::string gap;
        bool ok = true;
        for (int c = from; c < col && ok; ++c) {
          const ViewCell& cell = next[c];
          ok = ShownRow(row)[c] == cell &&
               CellStyle{cell.style.fg, cell.style.bg,
                         static_cast<uint8_t>(cell.style.flags & Attributes)} == style_ &&
               ((cell.style.flags & StyleLineDrawing)
                    ? charset_ == Charset::LineDrawing
                    : charset_ != Charset::LineDrawing &&
                          !(charset_ == Charset::Unknown && charset_used_));
          if (ok) AppendUtf8(gap, cell.ch);
        }
        if (ok) consider(gap);
      }
    }
    if (from >= 0 && col < from) consider(Param(caps_.cub, from - col));
  };
  std::string best = Param(caps_.cup, row, col);
  if (cur_row_ == row) {
    std::string h = best;
    horizontal(cur_col_, h);
    if (h.size() < best.size() || cur_col_ == col) best = h;
  } else if (!caps_.vpa.empty()) {
    std::string h = best;
    horizontal(cur_col_, h);
    const std::string v = Param(caps_.vpa, row) + h;
    if (v.size() < best.size()) best = v;
  }
  out_ += best;
  cur_row_ = row;
  cur_col_ = col;
}

void TerminalOutput::AddSgr(const std::string& seq, std::size_t start) {
  std::string_view added, before;
  // The sequence just before, when it is one of this change, takes the
  // new parameters: one sequence instead of two.
  std::size_t last = out_.rfind('\033');
  if (SgrParams(seq, added) && last != std::string::npos && last >= start &&
      SgrParams(std::string_view(out_).substr(last), before)) {
    const bool before_empty = before.empty();
    out_.pop_back();
    if (before_empty) out_ += '0';
    out_ += ';';
    out_ += added.empty() ? std::string_view("0") : added;
    out_ += 'm';
    return;
  }
  out_ += seq;
}

void TerminalOutput::SetStyle(const CellStyle& wanted) {
  const CellStyle target{wanted.fg, wanted.bg, static_cast<uint8_t>(wanted.flags & Attributes)};
  if (style_known_ && style_ == target) return;
  const std::size_t start = out_.size();
  CellStyle now = style_;
  const bool reset = !style_known_ || (now.flags & ~target.flags) != 0 ||
                     (target.fg < 0 && now.fg >= 0) || (target.bg < 0 && now.bg >= 0);
  if (reset) {
    std::string sgr0 = caps_.sgr0;
    // ESC ( B selects the normal character set, which only needs selecting
    // again once the line-drawing set was used.
    if (!charset_used_ && sgr0.rfind("\033(B", 0) == 0) sgr0.erase(0, 3);
    AddSgr(sgr0, start);
    if (charset_used_) charset_ = Charset::Unknown;
    now = CellStyle{};
  }
  const uint8_t on = target.flags & ~now.flags;
  if (on & StyleBold) AddSgr(caps_.bold, start);
  if (on & StyleBlink) AddSgr(caps_.blink, start);
  if (on & StyleReverse) AddSgr(caps_.rev, start);
  if (on & StyleUnderline) AddSgr(caps_.smul, start);
  if (target.fg >= 0 && target.fg != now.fg) AddSgr(Colour(target.fg, true), start);
  if (target.bg >= 0 && target.bg != now.bg) AddSgr(Colour(target.bg, false), start);
  style_ = target;
  style_known_ = true;
}

std::string TerminalOutput::Colour(int colour, bool foreground) const {
  if (colours_ && colour < 16) {
    const std::string& chosen = foreground ? colours_->fg[colour] : colours_->bg[colour];
    if (!chosen.empty()) return chosen;
  }
  return Param(foreground ? caps_.setaf : caps_.setab, colour);
}

void TerminalOutput::Forget() {
  valid_ = false;
  cur_row_ = cur_col_ = -1;
  style_known_ = false;
  charset_ = Charset::Unknown;
  charset_used_ = true;  // it may have been left selected
  region_top_ = region_bottom_ = -1;
  cursor_visible_ = -1;
}

void TerminalOutput::PutGlyph(const ViewCell& cell) {
  if (cell.style.flags & StyleLineDrawing) {
    if (charset_ != Charset::LineDrawing) out_ += caps_.smacs;
    charset_ = Charset::LineDrawing;
    charset_used_ = true;
  } else if (charset_ == Charset::LineDrawing || (charset_ == Charset::Unknown && charset_used_)) {
    out_ += caps_.rmacs;
    charset_ = Charset::Normal;
  }
  AppendUtf8(out_, cell.ch);
  ++cur_col_;
  if (cur_col_ >= terminal_cols_) {
    // At the right margin: the next character would wrap first.
    cur_col_ = -1;
    if (!caps_.xenl) cur_row_ = -1;
  }
}

void TerminalOutput::AppendRestore(int terminal_rows) {
  if (region_top_ != 0 || region_bottom_ != terminal_rows - 1) {
    out_ += Param(caps_.csr, 0, terminal_rows - 1);
    region_top_ = 0;
    region_bottom_ = terminal_rows - 1;
    cur_row_ = cur_col_ = -1;
  }
  out_ += caps_.sgr0;
  style_known_ = true;
  style_ = CellStyle{};
  if (charset_ == Charset::LineDrawing) out_ += caps_.rmacs;
  charset_ = Charset::Normal;
  if (cursor_visible_ != 1) out_ += caps_.cnorm;
  cursor_visible_ = 1;
}

bool TerminalOutput::Flush() {
  std::string_view left = out_;
  bool ok = true;
  while (!left.empty()) {
    const ssize_t n = write(fd_, left.data(), left.size());
    if (n > 0) {
      left.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (write_wait_) {
        if (!write_wait_(fd_)) {
          gave_up_ = true;
          ok = false;
          break;
        }
        continue;
      }
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      ok = false;
      break;
    }
  }
  out_.clear();
  return ok;
}

}  // namespace qvd
