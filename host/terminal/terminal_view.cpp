#include "host/terminal/terminal_view.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "pc/cp437.h"
#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_output.h"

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
  output_->Append(PasteOn);  // sent with the first picture
  question_ = TermCaps::Capability("u9");
  unanswered_ = 0;
  answers_seen_ = false;
  drawn_valid_ = false;
  return true;
}

void TerminalView::Close() {
  if (!screen_) return;
  output_->AppendRestore(LINES);
  output_->Append(PasteOff);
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
  const std::string notice = SizeNotice(rows, cols);
  int row = 0;
  for (std::size_t start = 0; start < notice.size() && row < rows; ++row) {
    const std::size_t end = notice.find('\n', start);
    output_->Append(output_->Param(caps.cup, row, 0));
    output_->Append(notice.substr(start, std::min<std::size_t>(end - start, static_cast<std::size_t>(cols))));
    start = end + 1;
  }
  output_->Flush();
}

void TerminalView::Update(const uint8_t* page, bool cursor_hidden, int cursor_row,
                          int cursor_col, bool ask) {
  if (!screen_) return;
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < PageRows || cols < PageColumns) {
    if (!notice_shown_ || !drawn_valid_) DrawNotice(rows, cols);
    notice_shown_ = true;
    drawn_valid_ = true;  // until the next resize, nothing to draw
    return;
  }
  if (notice_shown_ || !drawn_valid_) {
    // The notice, and whatever lies beyond the page, are cleared away.
    output_->Reset(PageRows, PageColumns, cols);
    notice_shown_ = false;
  }
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] = CellFor(page[2 * i], page[2 * i + 1]);
  drawn_valid_ = true;
  output_->Render(cells_.data(), !cursor_hidden, cursor_row, cursor_col);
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
