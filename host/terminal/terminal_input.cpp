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

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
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

TerminalInput::~TerminalInput() {
  if (signal_fd_ >= 0) close(signal_fd_);
}

bool TerminalInput::CatchSignals() {
  const sigset_t set = EndingSignals();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  signal_fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  return signal_fd_ >= 0;
}

PcKey TerminalInput::TakeKey() {
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalInput::TakeResized() {
  const bool was = resized_;
  resized_ = false;
  return was;
}

bool TerminalInput::Stopping() { return stop_code_ != 0 || SignalArrived(); }

bool TerminalInput::SignalArrived() {
  signalfd_siginfo info{};
  if (signal_fd_ < 0 || read(signal_fd_, &info, sizeof info) != sizeof info) return false;
  stop_code_ = SignalExitBase + static_cast<int>(info.ssi_signo);
  return true;
}

TerminalInput::Wait TerminalInput::Fill(int timeout_ms) {
  const long deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  int idle_wakeups = 0;
  for (;;) {
    if (Stopping()) return Wait::Stop;
    Unit unit;
    while (keys_.empty() && NextUnit(unit, 0)) {
      Handle(unit);
      idle_wakeups = 0;
    }
    if (!keys_.empty()) return Wait::Key;
    if (resized_) return Wait::Timeout;  // the page is redrawn at once
    const int left = Remaining(deadline);
    if (left == 0) return Check();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
    if (poll(fds, 2, left) < 0) continue;  // EINTR: a resize, read on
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
    if (left == 0) return Wait::Timeout;
    pollfd fd = {signal_fd_, POLLIN, 0};
    poll(&fd, 1, left);
  }
}

TerminalInput::Wait TerminalInput::Check() {
  if (Stopping()) return Wait::Stop;
  if (!HungUp()) return Wait::Timeout;
  stop_code_ = SignalExitBase + SIGHUP;
  return Wait::Stop;
}

bool TerminalInput::HungUp() {
  pollfd fd = {STDIN_FILENO, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool TerminalInput::NextUnit(Unit& unit, int timeout_ms) {
  if (!pushed_back_.empty()) {
    unit = pushed_back_.front();
    pushed_back_.pop_front();
    return true;
  }
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  const int got = wget_wch(stdscr, &ch);
  if (got == ERR) return false;
  unit = Unit{got == KEY_CODE_YES, static_cast<int>(ch)};
  return true;
}

void TerminalInput::Push(PcKey key) {
  if (!in_paste_) keys_.push_back(key);
}

void TerminalInput::Handle(const Unit& unit) {
  if (unit.function_key) {
    if (unit.code == KEY_RESIZE) resized_ = true;
    if (auto key = PcKeyForCurses(unit.code)) Push(*key);
  } else if (unit.code == KeyEsc) {
    HandleEscape();
  } else if (auto key = PcKeyForChar(static_cast<char32_t>(unit.code))) {
    Push(*key);
  }
}

void TerminalInput::ReadAgain(const std::string& chars) {
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
    pushed_back_.push_front(Unit{false, static_cast<unsigned char>(*c)});
  }
}

// ncurses gave an ESC: either the ESC key, or the start of a sequence that
// its terminal description lacks. The characters of a sequence arrive
// together; a lone ESC has already waited ESCDELAY for more.
void TerminalInput::HandleEscape() {
  std::string tail;
  for (;;) {
    const EscapeParse parse = ParseEscape(tail);
    switch (parse.kind) {
      case EscapeParse::Kind::Incomplete: break;
      case EscapeParse::Kind::Key: Push(parse.key); return;
      case EscapeParse::Kind::Ignored: return;
      case EscapeParse::Kind::PasteStart: in_paste_ = true; return;
      case EscapeParse::Kind::PasteEnd: in_paste_ = false; return;
      case EscapeParse::Kind::LoneEsc:
        Push(PcKey{KeyEsc, 0});
        ReadAgain(tail);
        return;
    }
    Unit unit;
    if (!NextUnit(unit, tail.empty() ? 0 : get_escdelay())) {
      if (tail.empty()) Push(PcKey{KeyEsc, 0});
      return;  // else a sequence cut short: drop it
    }
    if (unit.function_key || unit.code >= 0x80) {
      // Not part of a sequence: the ESC stands alone, the rest is read again.
      Push(PcKey{KeyEsc, 0});
      pushed_back_.push_front(unit);
      ReadAgain(tail);
      return;
    }
    tail += static_cast<char>(unit.code);
  }
}

}  // namespace qvd
