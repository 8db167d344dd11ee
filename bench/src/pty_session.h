// One program running in an 80 x 25 pseudo-terminal whose output goes into a
// terminal emulator (libvterm). Every read from the terminal is timestamped
// and counted, so a figure is "bytes since the mark" and "time from the send
// to the last byte of the answer".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace bench {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// One screen cell as the emulator holds it.
struct Cell {
  uint32_t ch = 0;  // 0 for a blank cell
  int fg = -1;      // palette index; -1 the default colour
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Cell&) const = default;
};

using Screen = std::vector<Cell>;  // row-major, rows() x cols()

class PtySession {
 public:
  PtySession();
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts argv[0] (searched on PATH) in `cwd` with TERM=xterm-256color and
  // LANG=C.UTF-8; `env` is set on top, `unset` removed. The mark and the
  // send time are set to the moment just before the fork.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const std::vector<std::string>& unset = {});

  // Sends a key as the terminal's keyboard does in the mode the program set
  // (application cursor keys after ESC [ ? 1 h), or raw bytes, in one write.
  // Sets the mark and the send time.
  void Key(VTermKey key);
  void Bytes(std::string_view bytes);

  // Reads until `done` holds for the screen (checked after every read), then
  // until nothing arrives for `quiet`. False on `timeout` or when the
  // program ends first. With quiet 0 it returns as soon as `done` holds.
  bool WaitFor(const std::function<bool()>& done, Ms quiet, Ms timeout);
  bool WaitForText(std::string_view text, Ms quiet, Ms timeout);

  // The answer to the last send: bytes since the mark, and the time from the
  // send to the last byte read, in milliseconds.
  size_t AnswerBytes() const { return output_.size() - mark_; }
  std::string AnswerOutput() const { return output_.substr(mark_); }
  double AnswerMs() const;
  // The program's write(2) calls since the last key (-1 if unknown).
  long AnswerWrites() const;
  const std::string& Output() const { return output_; }
  Clock::time_point SentAt() const { return sent_; }
  Clock::time_point LastByteAt() const { return last_byte_; }

  bool ScreenHas(std::string_view text) const;
  std::string RowText(int row) const;  // 0-based, UTF-8, trailing blanks kept
  Screen Snapshot() const;
  int rows() const { return 25; }
  int cols() const { return 80; }
  // Whether the program switched the terminal to application cursor keys.
  bool AppCursorKeys() const;

  pid_t pid() const { return pid_; }
  // VmHWM of the program, in bytes (0 if it cannot be read).
  long PeakResident() const;
  // The program's write(2) calls so far (syscw of /proc/PID/io; -1 if unknown).
  long WriteCalls() const;
  // The program's context switches so far, voluntary and not: each one is a
  // wake-up or a preemption (-1 if unknown).
  long ContextSwitches() const;
  // From now on the terminal takes the program's output no faster than a
  // serial line of `bytes_per_second` (0: as fast as it comes). The output
  // waits in the pseudo-terminal meanwhile, as it would in the link.
  void SetLinkRate(double bytes_per_second) { link_rate_ = bytes_per_second; }
  // Ends the program (SIGTERM, then SIGKILL) and drains the terminal.
  void Stop();

 private:
  bool ReadOnce(int timeout_ms);
  void SendPending();
  static void OnOutput(const char* bytes, size_t len, void* self);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
  std::string pending_;  // what the emulator wants sent back to the program
  size_t mark_ = 0;
  long writes_mark_ = -1;
  Clock::time_point sent_;
  Clock::time_point last_byte_;
  double link_rate_ = 0;
  Clock::time_point link_free_{};  // when the throttled link takes the next byte
};

}  // namespace bench
