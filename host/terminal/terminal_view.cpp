// The terminal's view of the page through ncursesw: glyphs, colours, only what changed.
#include "host/terminal/terminal_view.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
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

// TERM, or empty when it is not set (the reason then in `error`).
std::string TermName(std::string& error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    error = "TERM is not set, so the terminal cannot be used";
    return {};
  }
  return term;
}

// Why the terminal `term` cannot be used, once ncurses could not set it up:
// its description asked again, for the reason (1: a hardcopy terminal; else
// no description of it was found).
std::string WhyNotUsable(const std::string& term) {
  int status = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) == OK) {
    del_curterm(cur_term);
    return "cannot use the terminal (TERM=" + term + ")";
  }
  return (status == 1 ? "the terminal cannot place the cursor " : "the terminal type is unknown ") +
         ("(TERM=" + term + ")");
}

// Whether the terminal can place the cursor anywhere: cursor addressing
// (cup), and not a hardcopy terminal.
bool CanAddress(const TermCaps& caps) { return !caps.cup.empty() && !caps.hc; }

// The terminal opened again for our writes alone, non-blocking, so that a
// write the terminal does not take waits where signals are seen. Its own
// open file, so the shell's standard output keeps its flags. -1 when stdout
// is no terminal that can be opened.
int OpenOutput() {
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) return -1;
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Ctrl-S and Ctrl-Q are keys while the menu runs, not flow control: with
// IXON a Ctrl-S would stop the output until Ctrl-Q. ncurses keeps the
// setting as the program's mode (def_prog_mode), so a resume restores it;
// endwin gives back the shell's.
void FlowControlOff() {
  termios tty{};
  if (tcgetattr(STDOUT_FILENO, &tty) != 0) return;
  tty.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tcsetattr(STDOUT_FILENO, TCSADRAIN, &tty);
  def_prog_mode();
}

bool SameTerminal(int fd, int other) {
  struct stat a {
  }, b{};
  return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

// The system's messages (strerror's) follow the user's locale, from the
// first page on: none is said on the way to it, and the start does not
// wait for the locale's files. The locale is the process's: set once.
void MessagesInUserLocale() {
  static bool set = false;
  if (set) return;
  set = true;
  std::setlocale(LC_MESSAGES, "");
}

}  // namespace

TerminalView::~TerminalView() { Close(); }

bool TerminalView::Open(std::string& error, Palette palette, TerminalOutput::WriteWait wait) {
  // The characters (UTF-8 or not, for ncurses' wide characters) follow the
  // user's locale, and the system's messages once the first page is out
  // (MessagesInUserLocale); what no page shows (numbers, dates, collation)
  // stays C's, and its files are not read.
  std::setlocale(LC_CTYPE, "");
  const bool user_escdelay = std::getenv("ESCDELAY") != nullptr;
  const std::string term = TermName(error);
  if (term.empty()) return false;
  if (tcgetattr(STDOUT_FILENO, &shell_tty_) == 0) shell_tty_known_ = true;
  // The terminal's real size, whatever LINES and COLUMNS say (use_env(FALSE)
  // would also stop ncurses from following a resize).
  use_tioctl(TRUE);
  // The description is read once, by newterm; nothing is written to the
  // terminal before the first refresh, so one that cannot place the cursor
  // is refused with only its settings to put back.
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    error = WhyNotUsable(term);
    return false;
  }
  caps_ = TermCaps::FromTerminfo();
  if (!CanAddress(caps_)) {
    error = "the terminal cannot place the cursor (TERM=" + term + ")";
    if (shell_tty_known_) tcsetattr(STDOUT_FILENO, TCSANOW, &shell_tty_);
    delscreen(screen_);
    screen_ = nullptr;
    return false;
  }
  set_term(screen_);
  if (!user_escdelay) set_escdelay(25);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  FlowControlOff();
  // ncurses never reads a key (the terminal machine reads them and the key
  // decoder turns them into PC keys). A pad only carries keypad mode: turned
  // on here and at each resume, it has ncurses send the terminal's keypad
  // string, so the keys send the sequences its description names; and being
  // a pad, it never takes part in a refresh.
  keys_ = newpad(1, 1);
  keypad(keys_, TRUE);
  colours_ = 0;
  if (!ColoursRefused() && has_colors()) colours_ = caps_.colours >= 16 ? 16 : 8;
  const ColourDepth depth = DepthOf(caps_, std::getenv("COLORTERM"));
  const bool vga = colours_ > 0 && palette == Palette::Vga && depth != ColourDepth::Theme;
  if (vga) colours_ = 16;
  utf8_ = LocaleIsUtf8();
  notice_shown_ = false;
  DefineExtraKeys();
  styles_.Make(colours_, utf8_, caps_.line_drawing);
  // ncurses' own start (the alternate screen, a cleared screen) goes first.
  wnoutrefresh(stdscr);
  doupdate();
  output_fd_ = OpenOutput();
  output_ = std::make_unique<TerminalOutput>(caps_, output_fd_ >= 0 ? output_fd_ : fileno(stdout));
  if (output_fd_ >= 0) output_->SetWriteWait(std::move(wait));
  if (vga) {
    ColourSequences seq = VgaSequences(caps_, depth);
    output_->SetColours(std::move(seq.fg), std::move(seq.bg));
  }
  // Sent now, not with the first picture: the first key may be read (pasted)
  // before the first picture goes.
  output_->Append(ModesOn);
  output_->Flush();
  unanswered_ = 0;
  answers_seen_ = false;
  drawn_valid_ = false;
  cells_rows_ = {0, 0};  // the cell tables are new
  suspended_ = false;
  return true;
}

void TerminalView::Close() {
  if (!screen_) return;
  MessagesInUserLocale();
  if (!suspended_) {
    output_->AppendRestore(LINES);
    output_->Append(ModesOff);
    output_->Flush();
  }
  const bool stalled = output_->GaveUp();
  output_.reset();
  // ncurses writes and drains the terminal with waits of its own: for a
  // terminal that takes nothing more, they go nowhere, and the shell's
  // settings are put back without waiting for the output to drain.
  int saved_stdout = -1;
  if (stalled) {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    saved_stdout = null_fd >= 0 ? dup(STDOUT_FILENO) : -1;
    if (saved_stdout >= 0) dup2(null_fd, STDOUT_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  keypad(keys_, FALSE);
  delwin(keys_);
  keys_ = nullptr;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  if (saved_stdout >= 0) {
    if (shell_tty_known_) tcsetattr(saved_stdout, TCSANOW, &shell_tty_);
    // What the program writes after (its last words) must not wait either:
    // stdout and stderr on this terminal write without waiting from now on.
    if (output_fd_ >= 0 && SameTerminal(STDERR_FILENO, saved_stdout))
      dup2(output_fd_, STDERR_FILENO);
    dup2(output_fd_ >= 0 ? output_fd_ : saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
  }
  if (output_fd_ >= 0) close(output_fd_);
  output_fd_ = -1;
}

void TerminalView::Suspend() {
  if (!screen_ || suspended_) return;
  MessagesInUserLocale();
  output_->AppendRestore(LINES);
  output_->Append(ModesOff);
  output_->Flush();
  keypad(keys_, FALSE);
  endwin();
  suspended_ = true;
}

void TerminalView::Resume() {
  if (!screen_) return;
  if (suspended_) {
    // ncurses takes the terminal again at its next refresh: the program's
    // settings, the alternate screen, the keypad, the size of now.
    keypad(keys_, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    suspended_ = false;
  }
  output_->Forget();
  output_->Append(ModesOn);
  output_->Flush();
  drawn_valid_ = false;
}

void TerminalView::Beep() {
  if (!screen_ || suspended_) return;
  output_->Append(caps_.bel);
  output_->Flush();
}

void TerminalView::Update(const uint8_t* page, bool cursor_hidden, int cursor_row, int cursor_col,
                          bool ask) {
  if (!screen_ || suspended_) return;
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
      for (int col = 0; col < PageColumns; ++col)
        out[col] = styles_.CellFor(cell[2 * col], cell[2 * col + 1]);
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
  MessagesInUserLocale();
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
