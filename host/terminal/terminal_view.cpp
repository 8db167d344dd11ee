// The terminal's view of the page through ncursesw: glyphs, colours, only what changed.
#include "host/terminal/terminal_view.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <optional>

#include "pc/cp437.h"
#include "pc/page_text.h"
#include "host/terminal/terminal_glyphs.h"

#include <curses.h>
#include <term.h>

namespace qvd {

namespace {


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

// Modes the terminal is in while the menu runs. Bracketed paste: the
// terminal marks pasted text, and the keyboard drops it. Alternate scroll:
// in the alternate screen the mouse wheel sends Up and Down, with no mouse
// reporting, so text selection keeps working.
constexpr const char* ModesOn = "\033[?2004h\033[?1007h";
constexpr const char* ModesOff = "\033[?2004l\033[?1007l";

// Code page 437 cells the frame of a window is made of, and the bar's look.
constexpr uint8_t FrameTopLeft = 0xD5, FrameTopRight = 0xB8, FrameBottomLeft = 0xD4,
                  FrameBottomRight = 0xBE, FrameHorizontal = 0xCD, FrameVertical = 0xB3,
                  FrameTitleOpen = 0xB5;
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
  char cup[] = "cup";
  char hc[] = "hc";
  const char* address = tigetstr(cup);
  const bool can = address != nullptr && address != reinterpret_cast<const char*>(-1) &&
                   tigetflag(hc) <= 0;
  del_curterm(cur_term);
  if (!can) error = "the terminal cannot place the cursor " + named;
  return can;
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
         std::to_string(rows) + ".\n" + std::to_string(PageColumns) + " x " +
         std::to_string(MinimumRows) +
         " will do. Please make it larger:\n"
         "enlarge the window, or in xterm run\n"
         "  resize -s 25 80\n"
         "before starting the menu. Inside tmux,\n"
         "its status bar takes one row.\n";
}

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
  keypad(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  colours_ = 0;
  if (!ColoursRefused() && has_colors() && start_color() == OK) colours_ = COLORS >= 16 ? 16 : 8;
  utf8_ = LocaleIsUtf8();
  line_drawing_ = HasLineDrawing();
  notice_shown_ = false;
  DefineExtraKeys();
  // Sent now, not with the first screen: putp goes into stdio's buffer, and
  // the first key may be read (pasted) before anything else flushes it.
  putp(ModesOn);
  std::fflush(stdout);
  shadow_valid_ = false;
  return true;
}

void TerminalView::Close() {
  if (!screen_) return;
  putp(ModesOff);
  curs_set(1);
  keypad(stdscr, FALSE);
  endwin();
  std::fflush(stdout);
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
  if (rows < MinimumRows || cols < PageColumns) {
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
  // The shadow holds what each terminal cell shows, so a change of the page
  // row shown on the last row is drawn as the cells that differ.
  const int shown_rows = rows < PageRows ? rows : PageRows;
  for (int row = 0; row < shown_rows; ++row) {
    const int page_row = PageRowShownAt(page, row, rows);
    for (int col = 0; col < PageColumns; ++col) {
      const uint8_t* cell = page + page_row * RowBytes + col * 2;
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
    // A terminal without civis keeps showing its cursor: it rests where a
    // hidden one would.
    curs_set(shown);
    leaveok(stdscr, FALSE);
    cursor_shown_ = shown;
  }
  ScreenCell cursor{cursor_row, cursor_col};
  if (cursor_hidden) cursor = RestingCell(page);
  if (cursor.row < PageRows && cursor.col < PageColumns) {
    // On a 24-row terminal a page row that is not shown has no cell to rest on.
    for (int row = 0; row < shown_rows; ++row) {
      if (PageRowShownAt(page, row, rows) == cursor.row) wmove(stdscr, row, cursor.col);
    }
  }
  wrefresh(stdscr);
}

}  // namespace qvd
