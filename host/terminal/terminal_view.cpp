// The terminal's view of the page through ncursesw: glyphs, colours, only what changed.
#include "host/terminal/terminal_view.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/terminal/extra_keys.h"

#include <curses.h>
#include <term.h>

namespace qvd {

namespace {

// Modes the terminal is in while the menu runs. Bracketed paste: the
// terminal marks pasted text, and the keyboard drops it. Alternate scroll:
// in the alternate screen the mouse wheel sends Up and Down, with no mouse
// reporting, so text selection keeps working.
constexpr const char* ModesOn = "\033[?2004h\033[?1007h";
constexpr const char* ModesOff = "\033[?2004l\033[?1007l";

// NO_COLOR set to anything but the empty text asks for no colours.
bool ColoursRefused() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && no_color[0] != '\0';
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Whether TERM names a terminal that can place the cursor anywhere: known
// to terminfo, with cursor addressing (cup), not a hardcopy terminal. Says
// why not in `error`.
bool TerminalCanAddress(std::string& error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    error = "TERM is not set, so the terminal cannot be used";
    return false;
  }
  const std::string named = std::string("(TERM=") + term + ")";
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    // 1: a hardcopy terminal; else no description of it was found.
    error = (status == 1 ? "the terminal cannot place the cursor " : "the terminal type is unknown ") +
            named;
    return false;
  }
  const TermCaps caps = TermCaps::FromTerminfo();
  const bool can = !caps.cup.empty() && !caps.hc;
  del_curterm(cur_term);
  if (!can) error = "the terminal cannot place the cursor " + named;
  return can;
}

}  // namespace

TerminalView::~TerminalView() { Close(); }

bool TerminalView::Open(std::string& error) {
  std::setlocale(LC_ALL, "");
  const bool user_escdelay = std::getenv("ESCDELAY") != nullptr;
  if (!TerminalCanAddress(error)) return false;
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + ")";
    return false;
  }
  set_term(screen_);
  if (!user_escdelay) set_escdelay(25);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are read through a pad: reading from a pad never makes ncurses
  // refresh, so every byte of the picture comes from the output layer.
  keys_ = newpad(1, 1);
  keypad(keys_, TRUE);
  caps_ = TermCaps::FromTerminfo();
  colours_ = 0;
  if (!ColoursRefused() && has_colors()) colours_ = caps_.colours >= 16 ? 16 : 8;
  utf8_ = LocaleIsUtf8();
  notice_shown_ = false;
  DefineExtraKeys();
  styles_.Make(colours_, utf8_, caps_.line_drawing);
  // ncurses' own start (the alternate screen, a cleared screen) goes first.
  wnoutrefresh(stdscr);
  doupdate();
  output_ = std::make_unique<TerminalOutput>(caps_, fileno(stdout));
  // Sent now, not with the first picture: the first key may be read (pasted)
  // before the first picture goes.
  output_->Append(ModesOn);
  output_->Flush();
  unanswered_ = 0;
  answers_seen_ = false;
  drawn_valid_ = false;
  cells_rows_ = {0, 0};  // the cell tables are new
  return true;
}

void TerminalView::Close() {
  if (!screen_) return;
  output_->AppendRestore(LINES);
  output_->Append(ModesOff);
  output_->Flush();
  output_.reset();
  keypad(keys_, FALSE);
  delwin(keys_);
  keys_ = nullptr;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

void TerminalView::Beep() {
  if (!screen_) return;
  output_->Append(caps_.bel);
  output_->Flush();
}

void TerminalView::Update(const uint8_t* page, bool cursor_hidden, int cursor_row,
                          int cursor_col, bool ask) {
  if (!screen_) return;
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < MinimumRows || cols < PageColumns) {
    if (!notice_shown_ || !drawn_valid_) DrawSizeNotice(*output_, caps_, rows, cols);
    notice_shown_ = true;
    drawn_valid_ = true;  // until the next resize, nothing to draw
    return;
  }
  const int shown_rows = rows < PageRows ? rows : PageRows;
  if (notice_shown_ || !drawn_valid_) {
    // The notice, and whatever lies beyond the page, are cleared away.
    output_->Reset(shown_rows, PageColumns, cols);
    notice_shown_ = false;
  }
  const int was = cells_at_;
  cells_at_ ^= 1;
  for (int row = 0; row < shown_rows; ++row) {
    const uint8_t* cell = page + PageRowShownAt(page, row, rows) * RowBytes;
    std::memcpy(cells_from_[cells_at_].data() + row * RowBytes, cell, RowBytes);
    ViewCell* out = cells_[cells_at_].data() + row * PageColumns;
    int same = -1;
    for (int before : {row, row + 1, row - 1}) {
      if (same < 0 && before >= 0 && before < cells_rows_[was] &&
          std::memcmp(cells_from_[was].data() + before * RowBytes, cell, RowBytes) == 0) {
        same = before;
      }
    }
    if (same >= 0) {
      std::memcpy(out, cells_[was].data() + same * PageColumns, PageColumns * sizeof(ViewCell));
    } else {
      for (int col = 0; col < PageColumns; ++col) out[col] = styles_.CellFor(cell[2 * col], cell[2 * col + 1]);
    }
  }
  cells_rows_[cells_at_] = shown_rows;
  drawn_valid_ = true;
  // A hidden cursor rests where a screen reader finds what matters; a
  // terminal without civis keeps showing it there.
  ScreenCell cursor{cursor_row, cursor_col};
  if (cursor_hidden) cursor = RestingCell(page);
  int shown_at = -1;  // on a 24-row terminal a page row not shown has no cell
  for (int row = 0; row < shown_rows && cursor.col < PageColumns; ++row) {
    if (PageRowShownAt(page, row, rows) == cursor.row) shown_at = row;
  }
  output_->Render(cells_[cells_at_].data(), !cursor_hidden, shown_at, cursor.col);
  if (output_->Pending().empty()) return;
  if (ask && !caps_.u9.empty()) {
    output_->Append(caps_.u9);
    ++unanswered_;
    asked_at_ = Clock::now();
  }
  output_->Flush();
}

bool TerminalView::Behind(Clock::time_point now) const {
  return answers_seen_ && unanswered_ > 0 && now < BehindUntil();
}

void TerminalView::Answered(int answers) {
  if (answers <= 0) return;
  answers_seen_ = true;
  unanswered_ = answers >= unanswered_ ? 0 : unanswered_ - answers;
}

}  // namespace qvd
