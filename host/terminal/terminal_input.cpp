// The terminal's keyboard and the ending signals, read and waited for.
#include "host/terminal/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "common/types.h"
#include "host/terminal/terminal_keys.h"

#include <curses.h>

namespace qvd {

namespace {

constexpr int SignalExitBase = 128;
// Readable input that yields nothing this many times in a row is a closed
// terminal (end of file), not a slow one.
constexpr int MaxIdleWakeups = 1000;

// The ending signals, and the job-control ones (Ctrl-Z, fg) that the
// machine answers between its waits.
sigset_t CaughtSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT}) sigaddset(&set, sig);
  return set;
}

long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// What is left of a wait that ends at deadline_ms; -1 stays unlimited.
int Remaining(long deadline_ms) {
  if (deadline_ms < 0) return -1;
  const long left = deadline_ms - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// ncurses has already waited ESCDELAY on an ESC it hands over alone; the
// characters of a sequence it does not know follow within ESCDELAY.
TerminalInput::TerminalInput() : decoder_(0, get_escdelay()) {}

TerminalInput::~TerminalInput() {
  if (signal_fd_ >= 0) close(signal_fd_);
}

bool TerminalInput::CatchSignals() {
  const sigset_t set = CaughtSignals();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  signal_fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  return signal_fd_ >= 0;
}

PcKey TerminalInput::TakeKey() { return decoder_.TakeKey(); }

bool TerminalInput::TakeResized() {
  const bool was = resized_;
  resized_ = false;
  return was;
}

// The signal descriptor is read when a poll found it ready (or before any
// poll), so a wait woken by a key costs no read of it.
bool TerminalInput::Stopping() {
  if (stop_code_ != 0) return true;
  if (!signal_ready_) return false;
  signal_ready_ = false;
  return SignalArrived();
}

void TerminalInput::TakeWaiting() {
  Unit unit;
  while (!decoder_.HasKey() && NextUnit(unit, 0)) Handle(unit);
}

bool TerminalInput::SignalArrived() {
  signalfd_siginfo info{};
  if (signal_fd_ < 0 || read(signal_fd_, &info, sizeof info) != sizeof info) return false;
  if (info.ssi_signo == SIGTSTP || info.ssi_signo == SIGCONT) {
    (info.ssi_signo == SIGTSTP ? suspend_ : continued_) = true;
    signal_ready_ = true;  // another may wait behind it
    return false;
  }
  stop_code_ = SignalExitBase + static_cast<int>(info.ssi_signo);
  return true;
}

TerminalInput::Wait TerminalInput::Fill(int timeout_ms) {
  const long deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  int idle_wakeups = 0;
  for (;;) {
    if (Stopping()) return Wait::Stop;
    Unit unit;
    while (!decoder_.HasKey() && NextUnit(unit, 0)) {
      Handle(unit);
      idle_wakeups = 0;
    }
    if (decoder_.HasKey()) return Wait::Key;
    if (resized_ || decoder_.Answers() > 0 || suspend_ || continued_) {
      return Wait::Timeout;  // the page is redrawn at once
    }
    const int left = Remaining(deadline);
    if (left == 0) return Check();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
    if (poll(fds, 2, left) < 0) continue;  // EINTR: a resize, read on
    signal_ready_ = (fds[1].revents & POLLIN) != 0;
    if (Stopping()) return Wait::Stop;
    // A terminal that has gone away reports a hang-up, or stays readable
    // with nothing to read.
    idle_wakeups = (fds[0].revents & POLLIN) ? idle_wakeups + 1 : 0;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) || idle_wakeups > MaxIdleWakeups) {
      stop_code_ = SignalExitBase + SIGHUP;
      return Wait::Stop;
    }
  }
}

TerminalInput::Wait TerminalInput::Sleep(int delay_ms) {
  const long deadline = NowMs() + (delay_ms > 0 ? delay_ms : 0);
  for (;;) {
    if (Stopping()) return Wait::Stop;
    const int left = Remaining(deadline);
    if (left == 0 || suspend_ || continued_) return Wait::Timeout;
    pollfd fd = {signal_fd_, POLLIN, 0};
    if (poll(&fd, 1, left) > 0) signal_ready_ = true;
  }
}

TerminalInput::Wait TerminalInput::Check() {
  if (stop_code_ != 0) return Wait::Stop;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  if (poll(fds, 2, 0) <= 0) return Wait::Timeout;
  signal_ready_ = (fds[1].revents & POLLIN) != 0;
  if (Stopping()) return Wait::Stop;
  if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return Wait::Timeout;
  stop_code_ = SignalExitBase + SIGHUP;
  return Wait::Stop;
}

void TerminalInput::TakeAll() {
  Unit unit;
  while (NextUnit(unit, 0)) Handle(unit);
}

bool TerminalInput::TakeThroughEscape() {
  TakeAll();
  return decoder_.TakeThroughEscape();
}

bool TerminalInput::AwaitInput(int timeout_ms) {
  pollfd fd = {STDIN_FILENO, POLLIN, 0};
  return poll(&fd, 1, timeout_ms) > 0 && (fd.revents & POLLIN) &&
         !(fd.revents & (POLLHUP | POLLERR));
}

bool TerminalInput::WaitWritable(int fd) {
  for (;;) {
    if (Stopping()) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {signal_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // EINTR: a resize
    signal_ready_ = (fds[1].revents & POLLIN) != 0;
    if (Stopping()) return false;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      stop_code_ = SignalExitBase + SIGHUP;
      return false;
    }
    if (fds[0].revents & POLLOUT) return true;
  }
}

bool TerminalInput::NextUnit(Unit& unit, int timeout_ms) {
  WINDOW* window = window_ ? window_ : stdscr;
  wtimeout(window, timeout_ms);
  wint_t ch = 0;
  const int got = wget_wch(window, &ch);
  if (got == ERR) return false;
  unit = Unit{got == KEY_CODE_YES, static_cast<int>(ch)};
  return true;
}

void TerminalInput::Handle(const Unit& unit) {
  if (unit.function_key) {
    if (unit.code == KEY_RESIZE) resized_ = true;
    if (auto key = PcKeyForCurses(unit.code)) decoder_.AddKey(*key);
    return;
  }
  // A character as the UTF-8 bytes the terminal sent for it.
  const char32_t ch = static_cast<char32_t>(unit.code);
  const long now = NowMs();
  if (ch < 0x80) {
    decoder_.Add(static_cast<uint8_t>(ch), now);
  } else {
    uint8_t bytes[4];
    int count = 0;
    if (ch < 0x800) {
      bytes[count++] = static_cast<uint8_t>(0xC0 | (ch >> 6));
    } else {
      if (ch < 0x10000) {
        bytes[count++] = static_cast<uint8_t>(0xE0 | (ch >> 12));
      } else {
        bytes[count++] = static_cast<uint8_t>(0xF0 | (ch >> 18));
        bytes[count++] = static_cast<uint8_t>(0x80 | ((ch >> 12) & 0x3F));
      }
      bytes[count++] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
    }
    bytes[count++] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
    for (int i = 0; i < count; ++i) decoder_.Add(bytes[i], now);
  }
  FinishEscape();
}

void TerminalInput::FinishEscape() {
  while (decoder_.Escaping()) {
    Unit unit;
    if (NextUnit(unit, decoder_.WaitMs(NowMs()))) {
      Handle(unit);
    } else {
      decoder_.Timeout(NowMs());
    }
  }
}

}  // namespace qvd
