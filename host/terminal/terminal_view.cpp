#include "host/terminal/terminal_view.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_type.h"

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

// NO_COLOR set to anything but the empty text asks for no colours.
bool ColoursRefused() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && no_color[0] != '\0';
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool HasLineDrawing() {
  char name[] = "acsc";
  const char* acsc = tigetstr(name);
  return acsc != nullptr && acsc != reinterpret_cast<const char*>(-1) && acsc[0] != '\0';
}

// The terminal's line-drawing character for a box piece.
chtype LineDrawing(BoxPiece piece) {
  switch (piece) {
    case BoxPiece::Vertical: return ACS_VLINE;
    case BoxPiece::Horizontal:
    case BoxPiece::DoubleHorizontal: return ACS_HLINE;
    case BoxPiece::UpperLeft: return ACS_ULCORNER;
    case BoxPiece::UpperRight: return ACS_URCORNER;
    case BoxPiece::LowerLeft: return ACS_LLCORNER;
    case BoxPiece::LowerRight: return ACS_LRCORNER;
    case BoxPiece::TeeRight: return ACS_LTEE;
    case BoxPiece::TeeLeft: return ACS_RTEE;
    case BoxPiece::TeeDown: return ACS_TTEE;
    case BoxPiece::TeeUp: return ACS_BTEE;
    case BoxPiece::Cross: return ACS_PLUS;
    case BoxPiece::None: break;
  }
  return ' ';
}

void DefineExtraKeys() {
  for (const ExtraKey& key : ExtraKeys) {
    if (key_defined(key.sequence) == 0) define_key(key.sequence, key.code);
  }
}

}  // namespace

short CursesColour(int pc_colour, int colours) {
  // The PC orders blue, green, red as bits 0, 1, 2; curses the other way.
  static constexpr short Base[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  const short base = Base[pc_colour & 7];
  return (pc_colour & 8) && colours >= 16 ? static_cast<short>(base + 8) : base;
}

MonoStyle MonoStyleFor(uint8_t attr) {
  const int fore = attr & 0x0F;
  const int back = (attr >> 4) & 0x07;
  MonoStyle style;
  style.blink = (attr & 0x80) != 0;
  if ((fore & 7) == 0 && back == 0) {
    style.invisible = true;
    return style;
  }
  style.bold = (fore & 8) != 0;
  style.reverse = back != 0;
  style.underline = (fore & 7) == 1 && back == 0;
  return style;
}

std::string SizeNotice(int rows, int cols) {
  return "This menu needs a terminal of " + std::to_string(PageColumns) + " x " +
         std::to_string(PageRows) + ".\nThis one is " + std::to_string(cols) + " x " +
         std::to_string(rows) + ".\nPlease make it larger.\n";
}

std::string PageText(const uint8_t* page, bool utf8) {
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
    if (!utf8) {
      for (char& ch : line) ch = Cp437ToAscii(static_cast<uint8_t>(ch));
    }
    text += blank_rows + (utf8 ? Cp437ToUtf8(line) : line) + '\n';
    blank_rows.clear();
  }
  return text;
}

TerminalView::~TerminalView() { Close(); }

bool TerminalView::Open(std::string& error) {
  std::setlocale(LC_ALL, "");
  const bool user_escdelay = std::getenv("ESCDELAY") != nullptr;
  screen_ = TerminalTypeKnown() ? newterm(nullptr, stdout, stdin) : nullptr;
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
  keypad(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  colours_ = 0;
  if (!ColoursRefused() && has_colors() && start_color() == OK) colours_ = COLORS >= 16 ? 16 : 8;
  utf8_ = LocaleIsUtf8();
  line_drawing_ = HasLineDrawing();
  notice_shown_ = false;
  DefineExtraKeys();
  putp(PasteOn);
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
  attr_t look = A_NORMAL;
  short pair = 0;
  if (colours_ > 0) {
    const int fore = attr & 0x0F;
    const int back = (attr >> 4) & 0x07;
    if (attr & 0x80) look |= A_BLINK;
    if (fore >= 8 && colours_ < 16) look |= A_BOLD;
    pair = PairFor(colours_ < 16 ? fore & 7 : fore, back);
  } else {
    const MonoStyle style = MonoStyleFor(attr);
    if (style.invisible) code = ' ';
    if (style.bold) look |= A_BOLD;
    if (style.reverse) look |= A_REVERSE;
    if (style.underline) look |= A_UNDERLINE;
    if (style.blink) look |= A_BLINK;
  }
  if (!utf8_) {
    const BoxPiece piece = BoxPieceFor(code);
    chtype ch = static_cast<unsigned char>(Cp437ToAscii(code));
    if (piece != BoxPiece::None && line_drawing_) ch = LineDrawing(piece);
    mvwaddch(stdscr, row, col, ch | look | COLOR_PAIR(pair));
    return;
  }
  const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(code)), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, look, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cell);
}

// Shown instead of the page while the terminal is too small for it.
void TerminalView::DrawNotice(int rows, int cols) {
  werase(stdscr);
  const std::string notice = SizeNotice(rows, cols);
  int row = 0;
  for (std::size_t start = 0; start < notice.size() && row < rows; ++row) {
    const std::size_t end = notice.find('\n', start);
    mvwaddnstr(stdscr, row, 0, notice.c_str() + start, static_cast<int>(end - start));
    start = end + 1;
  }
  curs_set(0);
  leaveok(stdscr, TRUE);
  cursor_shown_ = -1;
  wrefresh(stdscr);
}

void TerminalView::Update(const uint8_t* page, bool cursor_hidden, int cursor_row,
                          int cursor_col) {
  if (!screen_) return;
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < PageRows || cols < PageColumns) {
    if (!notice_shown_ || !shadow_valid_) DrawNotice(rows, cols);
    notice_shown_ = true;
    shadow_valid_ = true;  // until the next resize, nothing to draw
    return;
  }
  if (notice_shown_ || !shadow_valid_) {
    werase(stdscr);  // the notice, and whatever lies beyond the page
    shadow_valid_ = false;
    notice_shown_ = false;
  }
  for (int row = 0; row < PageRows; ++row) {
    for (int col = 0; col < PageColumns; ++col) {
      const uint8_t* cell = page + row * RowBytes + col * 2;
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
    leaveok(stdscr, cursor_hidden ? TRUE : FALSE);
    cursor_shown_ = shown;
  }
  if (cursor_row < PageRows && cursor_col < PageColumns) wmove(stdscr, cursor_row, cursor_col);
  wrefresh(stdscr);
}

}  // namespace qvd
