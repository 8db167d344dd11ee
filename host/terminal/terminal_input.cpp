// The terminal's keyboard and the ending signals, read and waited for.
#include "host/terminal/terminal_input.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "common/exit_codes.h"
#include "host/terminal/terminal_keys.h"

#include <curses.h>

namespace qvd {

namespace {

// What one read takes from the terminal: many keys, or a piece of a paste.
constexpr std::size_t ReadBytes = 4096;

// The ending signals, the size's changes, and the job-control ones (Ctrl-Z,
// fg) that the machine answers between its waits.
sigset_t CaughtSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT})
    sigaddset(&set, sig);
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

// A lone ESC and the rest of a sequence both wait ESCDELAY.
TerminalInput::TerminalInput()
    : decoder_(EscapeDelayMs(std::getenv("ESCDELAY")), EscapeDelayMs(std::getenv("ESCDELAY"))) {}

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
  ReadSignals();
  return stop_code_ != 0;
}

void TerminalInput::ReadSignals() {
  signalfd_siginfo info{};
  while (signal_fd_ >= 0 && read(signal_fd_, &info, sizeof info) == sizeof info) {
    if (info.ssi_signo == SIGWINCH) {
      Resize();
    } else if (info.ssi_signo == SIGTSTP) {
      suspend_ = true;
    } else if (info.ssi_signo == SIGCONT) {
      continued_ = true;
    } else if (stop_code_ == 0) {
      stop_code_ = ExitSignalBase + static_cast<int>(info.ssi_signo);
    }
  }
}

// ncurses learns the size as its own SIGWINCH handler would have told it.
void TerminalInput::Resize() {
  resized_ = true;
  winsize size{};
  if (stdscr != nullptr && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
}

bool TerminalInput::ReadTerminal(long now) {
  uint8_t bytes[ReadBytes];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got > 0) {
    if (keys_to_learn_) {
      decoder_.UseKeyStrings(CursesKeyStrings());
      keys_to_learn_ = false;
    }
    for (ssize_t i = 0; i < got; ++i) decoder_.Add(bytes[i], now);
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN);  // else the terminal has gone
}

void TerminalInput::TakeWaiting() {
  if (decoder_.Escaping()) decoder_.Timeout(NowMs());
  pollfd fd = {STDIN_FILENO, POLLIN, 0};
  while (!decoder_.HasKey() && poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) &&
         ReadTerminal(NowMs())) {
  }
}

TerminalInput::Wait TerminalInput::Fill(int timeout_ms) {
  long now = NowMs();
  const long deadline = timeout_ms < 0 ? -1 : now + timeout_ms;
  for (;;) {
    if (Stopping()) return Wait::Stop;
    decoder_.Timeout(now);
    if (decoder_.HasKey()) return Wait::Key;
    if (resized_ || decoder_.Answers() > 0 || suspend_ || continued_) {
      return Wait::Timeout;  // the page is redrawn at once
    }
    const int left = deadline < 0 ? -1 : deadline > now ? static_cast<int>(deadline - now) : 0;
    // An escape begun is ended when its time is up, within the wait.
    const int escape = decoder_.WaitMs(now);
    const int wait = escape >= 0 && (left < 0 || escape < left) ? escape : left;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    now = NowMs();
    if (ready < 0) continue;  // EINTR
    signal_ready_ = (fds[1].revents & POLLIN) != 0;
    if (fds[0].revents & POLLIN) {
      if (ReadTerminal(now)) continue;
    } else if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      if (left == 0 && !signal_ready_) return Wait::Timeout;
      continue;
    }
    // A terminal that has gone away reports a hang-up, or reads as its end.
    if (Stopping()) return Wait::Stop;
    stop_code_ = ExitSignalBase + SIGHUP;
    return Wait::Stop;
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
  stop_code_ = ExitSignalBase + SIGHUP;
  return Wait::Stop;
}

void TerminalInput::TakeAll() {
  if (decoder_.Escaping()) decoder_.Timeout(NowMs());
  pollfd fd = {STDIN_FILENO, POLLIN, 0};
  while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) && ReadTerminal(NowMs())) {
  }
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
    if (poll(fds, 2, -1) < 0) continue;  // EINTR
    signal_ready_ = (fds[1].revents & POLLIN) != 0;
    if (Stopping()) return false;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      stop_code_ = ExitSignalBase + SIGHUP;
      return false;
    }
    if (fds[0].revents & POLLOUT) return true;
  }
}

}  // namespace qvd
