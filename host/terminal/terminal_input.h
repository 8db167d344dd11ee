// The terminal's keyboard and the signals that end the program.
//
// Whatever the terminal has sent is taken in one read(2) and decoded by the
// key decoder, with the key strings of the terminal's description as ncurses
// holds them; ncurses itself never reads the keyboard. Keys are queued in the
// decoder, so that asking whether a key is waiting never loses one. SIGINT,
// SIGTERM, SIGHUP and SIGQUIT are blocked and read from a signalfd: every
// wait sees them, and the machine can give the terminal back before it ends.
// SIGWINCH is read there too: a resize tells ncurses the new size. A terminal
// that goes away ends the program the same way as SIGHUP.
#pragma once

#include <utility>

#include "host/terminal/key_decoder.h"
#include "pc/machine.h"

namespace qvd {

class TerminalInput {
 public:
  TerminalInput();
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // Takes the ending signals over. Call before the terminal is set up.
  bool CatchSignals();
  // Takes the key strings of ncurses' current terminal, once the terminal
  // first sends something: the first page does not wait for the table.
  // Call once the terminal is set up.
  void LearnKeys() { keys_to_learn_ = true; }

  enum class Wait { Key, Timeout, Stop };
  // Reads the terminal until a key is queued, waiting up to timeout_ms
  // (-1: no limit); a resize or an answer of the terminal ends the wait
  // early, as a timeout. Stop means
  // the program must end with StopCode().
  Wait Fill(int timeout_ms);
  // Decodes what the terminal has already sent, without waiting and without
  // looking for signals (the next wait does).
  void TakeWaiting();
  // Waits delay_ms for nothing but an ending signal.
  Wait Sleep(int delay_ms);
  // Looks, without reading any key or waiting, for an ending signal or a
  // terminal that has gone (Stop); otherwise Timeout.
  Wait Check();

  bool HasKey() const { return decoder_.HasKey(); }
  // While set, what the terminal sends is read as always, and its keys
  // dropped.
  void DropKeys(bool drop) { decoder_.DropKeys(drop); }
  // Decodes all that the terminal has sent; then, when an ESC key is
  // queued, takes it and the keys before it.
  bool TakeThroughEscape();
  // Decodes all that the terminal has sent, whatever is queued, without
  // waiting and without looking for signals.
  void TakeAll();
  // Waits up to timeout_ms for the terminal to send more, ending signals
  // or not; false when nothing came or the terminal has gone.
  bool AwaitInput(int timeout_ms);
  PcKey TakeKey();
  // True once after the terminal changed its size.
  bool TakeResized();
  // How many device-attribute answers came since the last call.
  int TakeAnswers() { return decoder_.TakeAnswers(); }
  int StopCode() const { return stop_code_; }
  // True once after Ctrl-Z (SIGTSTP): the terminal is to be given back and
  // the program stopped.
  bool TakeSuspend() { return std::exchange(suspend_, false); }
  // True once after the program was continued (SIGCONT): the terminal may
  // hold anything now.
  bool TakeContinued() { return std::exchange(continued_, false); }
  // Waits until `fd` (the terminal) takes more output. False, with
  // StopCode() set, when an ending signal comes first or the terminal hangs
  // up.
  bool WaitWritable(int fd);

 private:
  // Reads what the terminal has sent, if anything, into the decoder as come
  // at now_ms; false once the terminal has gone.
  bool ReadTerminal(long now_ms);
  // Reads the signal descriptor: a resize is noted, an ending signal kept.
  void ReadSignals();
  void Resize();
  // An ending signal has arrived, now or before: every later wait ends too.
  bool Stopping();

  KeyDecoder decoder_;
  bool keys_to_learn_ = false;  // the key strings are taken at the first read
  bool resized_ = false;
  int signal_fd_ = -1;
  bool signal_ready_ = true;  // the signal descriptor may have something
  int stop_code_ = 0;
  bool suspend_ = false;
  bool continued_ = false;
};

}  // namespace qvd
