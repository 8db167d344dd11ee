// The terminal's view of the page through ncursesw: glyphs, colours, only what changed.
#include "host/terminal/terminal_view.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <optional>

#include "pc/cp437.h"
#include "pc/page_text.h"
#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_output.h"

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

namespace {

// Breaks one line of text into lines of at most `cols` characters, at spaces
// where it can; leading spaces of a line are kept, as they indent a command.
void WrapLine(const std::string& line, std::size_t cols, std::vector<std::string>& out) {
  std::string rest = line;
  while (rest.size() > cols) {
    std::size_t cut = rest.rfind(' ', cols);
    const std::size_t indent = rest.find_first_not_of(' ');
    if (cut == std::string::npos || cut == 0 || cut < indent) cut = cols;  // one long word
    out.push_back(rest.substr(0, cut));
    const std::size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  out.push_back(rest);
}

}  // namespace

std::vector<std::string> SizeNotice(int rows, int cols) {
  const std::string text =
      "This menu needs a terminal of " + std::to_string(PageColumns) + " x " +
      std::to_string(PageRows) + " (" + std::to_string(PageColumns) + " x " +
      std::to_string(MinimumRows) + " will do).\nThis one is " + std::to_string(cols) +
      " x " + std::to_string(rows) +
      ".\nPlease enlarge the window, or in xterm run\n"
      "  resize -s 25 80\n"
      "before starting the menu. Inside tmux, its status bar takes one row.";
  std::vector<std::string> wrapped;
  const std::size_t width = cols > 0 ? static_cast<std::size_t>(cols) : 1;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    WrapLine(text.substr(start, end - start), width, wrapped);
    start = end + 1;
  }
  return wrapped;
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
  // Keys are read through a pad: reading from a pad never makes ncurses
  // refresh, so every byte of the picture comes from the output layer.
  keys_ = newpad(1, 1);
  keypad(keys_, TRUE);
  colours_ = 0;
  if (!ColoursRefused() && has_colors()) colours_ = tigetnum(const_cast<char*>("colors")) >= 16 ? 16 : 8;
  utf8_ = LocaleIsUtf8();
  line_drawing_ = HasLineDrawing();
  notice_shown_ = false;
  DefineExtraKeys();
  MakeCellTables();
  // ncurses' own start (the alternate screen, a cleared screen) goes first.
  wnoutrefresh(stdscr);
  doupdate();
  output_ = std::make_unique<TerminalOutput>(TermCaps::FromTerminfo(), fileno(stdout));
  // Sent now, not with the first picture: the first key may be read (pasted)
  // before the first picture goes.
  output_->Append(ModesOn);
  output_->Flush();
  question_ = TermCaps::Capability("u9");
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
  output_->Append(TermCaps::Capability("bel"));
  output_->Flush();
}

// How each attribute and each code looks here, worked out once.
void TerminalView::MakeCellTables() {
  for (int attr = 0; attr < 256; ++attr) {
    CellStyle& style = styles_[static_cast<std::size_t>(attr)];
    style = CellStyle{};
    blanked_[static_cast<std::size_t>(attr)] = false;
    if (colours_ > 0) {
      const int fore = attr & 0x0F;
      const int back = (attr >> 4) & 0x07;
      if (attr & 0x80) style.flags |= StyleBlink;
      if (fore >= 8 && colours_ < 16) style.flags |= StyleBold;
      style.fg = static_cast<int8_t>(CursesColour(colours_ < 16 ? fore & 7 : fore, colours_));
      style.bg = static_cast<int8_t>(CursesColour(back, colours_));
    } else {
      const MonoStyle mono = MonoStyleFor(static_cast<uint8_t>(attr));
      blanked_[static_cast<std::size_t>(attr)] = mono.invisible;
      if (mono.bold) style.flags |= StyleBold;
      if (mono.reverse) style.flags |= StyleReverse;
      if (mono.underline) style.flags |= StyleUnderline;
      if (mono.blink) style.flags |= StyleBlink;
    }
  }
  for (int code = 0; code < 256; ++code) {
    ViewCell& glyph = glyphs_[static_cast<std::size_t>(code)];
    glyph = ViewCell{};
    glyph.style.fg = glyph.style.bg = 0;  // the style's
    if (utf8_) {
      glyph.ch = Cp437ToUnicode(static_cast<uint8_t>(code));
      continue;
    }
    const BoxPiece piece = BoxPieceFor(static_cast<uint8_t>(code));
    glyph.ch = static_cast<unsigned char>(Cp437ToAscii(static_cast<uint8_t>(code)));
    if (piece != BoxPiece::None && line_drawing_) {
      const chtype ch = LineDrawing(piece);
      glyph.ch = static_cast<char32_t>(ch & A_CHARTEXT);
      if (ch & A_ALTCHARSET) glyph.style.flags |= StyleLineDrawing;
    }
  }
}

// A glyph's cell has no colours and a style's no character: a cell is the
// two, bit by bit.
ViewCell TerminalView::CellFor(uint8_t code, uint8_t attr) const {
  ViewCell style;
  style.ch = 0;
  style.style = styles_[attr];
  return std::bit_cast<ViewCell>(std::bit_cast<uint64_t>(glyphs_[blanked_[attr] ? ' ' : code]) |
                                 std::bit_cast<uint64_t>(style));
}

// Shown instead of the page while the terminal is too small for it.
void TerminalView::DrawNotice(int rows, int cols) {
  const TermCaps caps = TermCaps::FromTerminfo();
  output_->Invalidate();
  output_->Append(caps.sgr0 + caps.clear + caps.civis);
  const std::vector<std::string> notice = SizeNotice(rows, cols);
  for (int row = 0; row < rows && row < static_cast<int>(notice.size()); ++row) {
    output_->Append(output_->Param(caps.cup, row, 0));
    output_->Append(notice[row]);
  }
  output_->Flush();
}

void TerminalView::Update(const uint8_t* page, bool cursor_hidden, int cursor_row,
                          int cursor_col, bool ask) {
  if (!screen_) return;
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < MinimumRows || cols < PageColumns) {
    if (!notice_shown_ || !drawn_valid_) DrawNotice(rows, cols);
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
      for (int col = 0; col < PageColumns; ++col) out[col] = CellFor(cell[2 * col], cell[2 * col + 1]);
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
  if (ask && !question_.empty()) {
    output_->Append(question_);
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
