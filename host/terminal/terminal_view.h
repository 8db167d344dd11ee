// The terminal's view of the PC's screen page, drawn through ncursesw.
//
// Each of the 80 x 25 cells is shown as its code page 437 glyph in the PC's
// colours, at the terminal's top left; the rest of a larger terminal stays
// blank. A terminal of 24 rows shows rows 1 to 24, with row 25 in place of
// row 24 while it holds anything; a smaller one shows a notice of the size
// needed instead. Without
// colours (or with NO_COLOR set) the attributes are shown as a monochrome
// display shows them. Outside a UTF-8 locale the glyphs are ASCII stand-ins
// and the terminal's line-drawing set. ncurses gives the terminal
// description, the terminal's modes and the keys; the output layer
// (terminal_output.h) sends only what differs from the terminal's screen,
// one write per update.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/terminal/cell_styles.h"
#include "host/terminal/page_reading.h"
#include "host/terminal/palette.h"
#include "host/terminal/size_notice.h"
#include "host/terminal/term_caps.h"
#include "host/terminal/terminal_output.h"
#include "pc/machine.h"

#include <termios.h>

struct screen;   // ncurses' SCREEN
struct _win_st;  // ncurses' WINDOW

namespace qvd {

class TerminalView {
 public:
  TerminalView() = default;
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Takes the terminal, showing the page's colours in `palette` where the
  // terminal can; a write the terminal does not take waits in `wait`. On
  // failure says why in `error`.
  bool Open(std::string& error, Palette palette = Palette::Vga,
            TerminalOutput::WriteWait wait = {});
  // Gives the terminal back: modes, cursor, keypad, normal screen, the
  // terminal's own settings. When the terminal stopped taking output, as
  // much of that as it takes without waiting.
  void Close();
  // Gives the terminal back as Close does, for the shell while the program
  // is stopped (Ctrl-Z).
  void Suspend();
  // Takes it again, after a stop or whenever another program may have
  // written to it: the modes go on again, and the next update draws every
  // cell.
  void Resume();
  bool IsOpen() const { return screen_ != nullptr; }
  // The terminal has no colours, or the user asked for none (NO_COLOR).
  bool Monochrome() const { return colours_ == 0; }
  // The locale's characters are UTF-8; else only ASCII is sent.
  bool Utf8() const { return utf8_; }

  // Brings the terminal up to date with the page and the cursor (0-based);
  // with `ask`, the update ends with the question below.
  void Update(const uint8_t* page, bool cursor_hidden, int cursor_row, int cursor_col,
              bool ask = true);
  // The notice of the size needed covers the page, since the last update.
  bool NoticeShown() const { return notice_shown_; }
  // Forgets what was drawn, so the next update draws every cell.
  void Invalidate() { drawn_valid_ = false; }
  // Rings the terminal's bell.
  void Beep();

  // Each update ends with the device-attributes question (terminfo's u9,
  // ESC [ c); the answer says the terminal has shown the update. Once the
  // terminal has answered one, the view is behind while an answer is
  // outstanding, for at most BehindLimit: a link slower than the keys.
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds BehindLimit{3000};
  bool Behind(Clock::time_point now) const;
  // When being behind stops counting, while it is.
  Clock::time_point BehindUntil() const { return asked_at_ + BehindLimit; }
  void Answered(int answers);
  int Unanswered() const { return unanswered_; }
  // Output was given up: the terminal stopped reading (no answer comes).
  bool Stalled() const { return output_ && output_->GaveUp(); }

 private:
  ::screen* screen_ = nullptr;
  ::_win_st* keys_ = nullptr;  // carries keypad mode; no key is read from it
  std::unique_ptr<TerminalOutput> output_;
  int colours_ = 0;  // 0: the terminal has none, or they are not wanted
  bool utf8_ = true;
  TermCaps caps_;
  bool notice_shown_ = false;
  bool suspended_ = false;
  int output_fd_ = -1;   // the terminal opened for our writes alone, or -1
  termios shell_tty_{};  // the terminal's settings before the program
  bool shell_tty_known_ = false;
  int unanswered_ = 0;
  bool answers_seen_ = false;
  Clock::time_point asked_at_{};
  // The cells of the last two updates and the page rows each was made
  // from, as shown: a row whose bytes the last update had, on the same row or
  // one away (a scroll), is copied instead of made again.
  std::array<std::array<ViewCell, PageRows * PageColumns>, 2> cells_{};
  std::array<std::array<uint8_t, PageRows * RowBytes>, 2> cells_from_{};
  int cells_at_ = 0;                 // the newest
  std::array<int, 2> cells_rows_{};  // the rows each holds; 0 after Open
  CellStyles styles_;
  bool drawn_valid_ = false;
};

}  // namespace qvd
