// A real terminal for end-to-end tests and the benchmarks: the program runs
// in a pseudo-terminal and everything it writes goes into a terminal emulator
// (libvterm), which answers back through the same pty. Tests wait for what a
// person would see, never for a fixed time; every read is timestamped, so
// the benchmarks can take "bytes since the send" and "time from the send to
// the last byte of the answer".
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vterm.h>

namespace qvd {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One cell of the emulator's screen.
struct TermCell {
  std::string glyph;  // UTF-8
  uint32_t ch = 0;    // the first code point; 0 for a blank cell
  // The theme colour (0..15, 1 red, 4 blue) that the cell shows or, for the
  // VGA's colours (a palette entry nearest one, or its exact 24-bit value),
  // the theme colour that stands for the same PC colour; -1 the terminal's
  // default colour; any other colour 256 and up.
  int fg = -1;
  int bg = -1;
  // As sent: a palette index, 0x1000000 + RRGGBB for 24-bit colour, -1 the
  // default.
  int fg_sent = -1;
  int bg_sent = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  // The same to a person's eye: glyph, colours and attributes. An erased cell
  // and a written space are alike here; `ch` tells them apart.
  bool operator==(const TermCell& o) const {
    return glyph == o.glyph && fg == o.fg && bg == o.bg && bold == o.bold && reverse == o.reverse &&
           underline == o.underline;
  }
};

// The qvdmenu the end-to-end tests run: the one named by QVD_BINARY in the
// environment (an installed program, say), else the one this build made.
std::string ProgramUnderTest();

class PtyTerminal {
 public:
  PtyTerminal(int rows = 25, int cols = 80);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts `binary` (a path, or a name looked up on PATH) with `args` in
  // folder `cwd`, with TERM=xterm-256color, LANG=C.UTF-8, no LC_ALL, LINES,
  // COLUMNS, ESCDELAY, NO_COLOR or TERMINFO, then `env` on top and `unset`
  // removed. The send time is the moment before the start. False when no
  // pseudo-terminal could be had.
  bool Start(const std::string& binary, const std::vector<std::string>& args,
             const std::filesystem::path& cwd,
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const std::vector<std::string>& unset = {});

  // Waits until `text` shows on the screen, then until the program has been
  // quiet for a moment. False on timeout (or when the program ended first).
  bool WaitForText(std::string_view text, Ms timeout = Ms(5000));
  // Waits until `done` holds for the screen, then until nothing has come for
  // `quiet` (not at all for 0). False on timeout.
  bool WaitUntil(const std::function<bool()>& done, Ms timeout = Ms(5000), Ms quiet = Ms(40));
  // Reads until the program has sent nothing for `quiet`, at most `limit`.
  void WaitQuiet(Ms quiet = Ms(40), Ms limit = Ms(2000));
  // Reads to the end of the program's output and returns its exit status
  // (128 + the signal if a signal ended it); nothing on timeout.
  std::optional<int> WaitForExit(Ms timeout = Ms(5000));
  // Waits for the program to end without reading any of its output, as a
  // terminal that has stopped reading; its exit status, or nothing.
  std::optional<int> WaitForExitUnread(Ms timeout = Ms(5000));
  // The bytes the program has written that the terminal has not read yet.
  int Unread() const;
  // The pseudo-terminal's settings, as the program has them.
  std::optional<struct termios> Settings() const;

  // Keys, as the terminal's keyboard sends them in its current modes.
  void Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void Char(uint32_t ch, VTermModifier mod = VTERM_MOD_NONE);
  void Bytes(std::string_view bytes);  // raw, in one write
  // Pastes text as the terminal does: marked as a paste only when the
  // program turned bracketed paste on. A '\n' is pasted as a line end (CR).
  void Paste(std::string_view text);
  // Pastes keys (arrows, Enter) as the terminal does, marked likewise.
  void PasteKeys(const std::vector<VTermKey>& keys);
  void Signal(int sig);
  // Closes the terminal as a user closing its window does, then waits for
  // the program to end; its exit status, or nothing if it still runs.
  std::optional<int> HangUp(Ms timeout = Ms(5000));
  pid_t Pid() const { return child_; }
  void Resize(int rows, int cols);

  // What the terminal shows (0-based positions).
  TermCell Cell(int row, int col) const;
  std::string RowText(int row) const;
  // The glyphs of `width` cells from (row, col), as UTF-8.
  std::string TextAt(int row, int col, int width) const;
  std::string ScreenText() const;  // all rows, each ended by '\n'
  bool ScreenHas(std::string_view text) const;
  std::vector<TermCell> Snapshot() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  VTermPos CursorPos() const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Everything the program sent, and how much.
  const std::string& Output() const { return output_; }
  std::size_t BytesReceived() const { return output_.size(); }
  int Bells() const { return bells_; }
  // The answer to the last key or bytes sent (or to the start): the bytes
  // since, and the time from the send to the last byte read.
  std::size_t AnswerBytes() const { return output_.size() - mark_; }
  std::string AnswerOutput() const { return output_.substr(mark_); }
  double AnswerMs() const;
  Clock::time_point SentAt() const { return sent_at_; }
  Clock::time_point LastByteAt() const { return last_byte_at_; }
  // The program's peak resident memory (VmHWM) in bytes; 0 if unknown.
  long PeakResident() const;
  // The program's write(2) calls so far (syscw of /proc/PID/io), and since
  // the last send; -1 if unknown.
  long WriteCalls() const;
  long AnswerWrites() const;
  // The program's context switches so far, voluntary or not: each is a
  // wake-up or a preemption; -1 if unknown.
  long ContextSwitches() const;
  // From now on the terminal takes the program's output no faster than a
  // serial line of `bytes_per_second` (0: as fast as it comes); the output
  // waits in the pseudo-terminal meanwhile, as it would before the link.
  void SetLinkRate(double bytes_per_second) { link_rate_ = bytes_per_second; }
  // A terminal that never answers the program's questions (device
  // attributes): what the emulator would send back is dropped, Key and Char
  // included, so keys then go as Bytes.
  void SilenceAnswers() { silent_ = true; }
  // Ends the program (SIGTERM, then SIGKILL) and reads its last output.
  void Stop();
  // How many times the program set the window title.
  int TitleSets() const { return title_sets_; }
  // The last state the program set for a private mode (DECSET ?n h / l), or
  // nothing if it never set it.
  std::optional<bool> LastPrivateMode(int mode) const;

 private:
  // Reads what arrives within timeout; false at the end of the output.
  bool Pump(Ms timeout);
  void Write(std::string_view bytes);
  void MarkSend();
  static void OnOutput(const char* bytes, size_t len, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);

  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int master_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;  // the pty reported the end of output
  std::optional<int> status_;
  std::string output_;
  std::size_t mark_ = 0;   // where the answer to the last send begins
  long writes_mark_ = -1;  // the program's write calls at the last send
  double link_rate_ = 0;
  Clock::time_point link_free_{};  // when the slow link takes its next piece
  Clock::time_point sent_at_;
  Clock::time_point last_byte_at_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  bool silent_ = false;
  int bells_ = 0;
  int title_sets_ = 0;
};

}  // namespace qvd
