/*
 * Shows an 80-column PC text page of code and attribute bytes on the host terminal through curses,
 * and turns such a page into plain UTF-8 text. Open starts curses and must succeed before Update
 * draws anything. Update compares each cell with a shadow copy and passes the changed ones to
 * DrawCell, which maps the attribute to a curses look and takes its colour pair from PairFor.
 * Close, also run by the destructor, gives the terminal back.
 */
#include "platform/terminal_view.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"

#include <curses.h>

namespace qvd {

namespace {

constexpr int RowBytes = PageColumns * 2;

// Sequences some terminals send that their terminal descriptions may lack.
struct ExtraKey {
  const char* sequence;
  int code;
};
constexpr ExtraKey ExtraKeys[] = {
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},  {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},   {"\033OF", KEY_END},
    {"\033[A", KEY_UP},    {"\033OA", KEY_UP},    {"\033[B", KEY_DOWN},  {"\033OB", KEY_DOWN},
    {"\033[C", KEY_RIGHT}, {"\033OC", KEY_RIGHT}, {"\033[D", KEY_LEFT},  {"\033OD", KEY_LEFT},
    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC},
};

// Bracketed paste: the terminal marks pasted text, and the keyboard drops it.
constexpr const char* PasteOn = "\033[?2004h";
constexpr const char* PasteOff = "\033[?2004l";

void DefineExtraKeys() {
  for (const ExtraKey& key : ExtraKeys) {
    // Only a result of 0 means the sequence is free; one already bound, or clashing with a longer
    // or shorter binding, is left alone.
    if (key_defined(key.sequence) == 0) define_key(key.sequence, key.code);
  }
}

}  // namespace

short CursesColour(int pc_colour, int colours) {
  // The PC orders blue, green, red as bits 0, 1, 2; curses the other way.
  static constexpr short Base[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  const short base = Base[pc_colour & 7];
  // With 16 colours, PC colour 9 (bright blue) becomes 4 + 8 = 12; with 8 it falls back to 4, and
  // DrawCell adds bold instead.
  return (pc_colour & 8) && colours >= 16 ? static_cast<short>(base + 8) : base;
}

// Rows holding "A", nothing, "B" and then only blanks give "A\n\nB\n"; a blank page gives an empty
// string.
std::string PageText(const uint8_t* page) {
  std::string text;
  std::string blank_rows;  // blank rows are kept only when a later row has text
  for (int row = 0; row < PageRows; ++row) {
    std::string line;
    int last = -1;
    for (int col = 0; col < PageColumns; ++col) {
      if (Cp437ToUnicode(page[row * RowBytes + col * 2]) != U' ') last = col;
    }
    for (int col = 0; col <= last; ++col) {
      line += static_cast<char>(page[row * RowBytes + col * 2]);
    }
    if (last < 0) {
      blank_rows += '\n';
      continue;
    }
    text += blank_rows + Cp437ToUtf8(line) + '\n';
    blank_rows.clear();
  }
  return text;
}

TerminalView::~TerminalView() { Close(); }

bool TerminalView::Open(std::string& error) {
  // Curses needs the user's locale set before it starts, or the wide glyphs would not come out
  // right.
  std::setlocale(LC_ALL, "");
  const bool user_escdelay = std::getenv("ESCDELAY") != nullptr;
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + ")";
    return false;
  }
  set_term(screen_);
  // Curses holds a lone ESC back to see whether a key sequence follows; 25 ms keeps that short
  // unless the user chose a delay.
  if (!user_escdelay) set_escdelay(25);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) colours_ = COLORS >= 16 ? 16 : 8;
  DefineExtraKeys();
  putp(PasteOn);
  // The new screen is empty, so the first Update must draw every cell.
  shadow_valid_ = false;
  return true;
}

void TerminalView::Close() {
  if (!screen_) return;
  putp(PasteOff);
  curs_set(1);
  keypad(stdscr, FALSE);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

short TerminalView::PairFor(int fore, int back) {
  // Zero marks a combination that has no pair yet; the reference lets the new number be stored in
  // place.
  short& pair = pairs_[fore * 8 + back];
  if (pair == 0) {
    // Pairs are made as colours come into use; pair 0 would be the terminal's
    // default colours, not the PC's black.
    if (next_pair_ >= COLOR_PAIRS) return 1;
    pair = next_pair_++;
    init_pair(pair, CursesColour(fore, colours_), CursesColour(back, colours_));
  }
  return pair;
}

void TerminalView::DrawCell(int row, int col, uint8_t code, uint8_t attr) {
  const int fore = attr & 0x0F;
  const int back = (attr >> 4) & 0x07;
  attr_t look = (attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colours_ > 0) {
    if (fore >= 8 && colours_ < 16) look |= A_BOLD;
    pair = PairFor(colours_ < 16 ? fore & 7 : fore, back);
  } else {
    // Without colours, 70h shows as reverse and 0Fh as bold.
    if (back != 0) look |= A_REVERSE;
    if (fore >= 8) look |= A_BOLD;
  }
  const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(code)), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, look, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cell);
}

void TerminalView::Update(const uint8_t* page, bool cursor_hidden, int cursor_row,
                          int cursor_col) {
  if (!screen_) return;
  for (int row = 0; row < PageRows; ++row) {
    for (int col = 0; col < PageColumns; ++col) {
      const uint8_t* cell = page + row * RowBytes + col * 2;
      // Code in the low byte, attribute in the high: 'A' in 07h is 0741h, so a change of either
      // redraws the cell.
      const uint16_t value = static_cast<uint16_t>(cell[0] | (cell[1] << 8));
      uint16_t& drawn = shadow_[row * PageColumns + col];
      if (shadow_valid_ && drawn == value) continue;
      DrawCell(row, col, cell[0], cell[1]);
      drawn = value;
    }
  }
  shadow_valid_ = true;
  const int shown = cursor_hidden ? 0 : 1;
  if (shown != cursor_shown_) {
    curs_set(shown);
    // While the cursor is hidden, curses may leave it wherever drawing ends, which saves movement.
    leaveok(stdscr, cursor_hidden ? TRUE : FALSE);
    cursor_shown_ = shown;
  }
  if (cursor_row < PageRows && cursor_col < PageColumns) wmove(stdscr, cursor_row, cursor_col);
  wrefresh(stdscr);
}

}  // namespace qvd
