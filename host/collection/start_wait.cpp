// The start's wait, with its line and its keys.
#include "host/collection/start_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "common/exit_codes.h"

namespace qvd {

namespace {

constexpr const char* EscToStop = "   ESC to stop";

// The ending signals, and Ctrl-Z's, which the wait answers by giving the
// terminal back before it stops.
sigset_t WaitSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, sig);
  return set;
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    at += static_cast<std::size_t>(put);
  }
}

// The terminal's width on `fd`, 80 when it cannot be known.
std::size_t Width(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

}  // namespace

std::string FitLine(const std::string& text, std::size_t room) {
  // A character is its first byte and the UTF-8 continuation bytes after it.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++characters > room) return text.substr(0, i);
  }
  return text;
}

namespace {

// The terminal in a mode where ESC is read as it is typed (no line editing,
// no echo; Ctrl-C still a signal), and given back as it was.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd) {}
  ~KeyMode() { Restore(); }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

  void Take() {
    termios now{};
    if (::tcgetattr(fd_, &now) != 0) return;
    saved_ = now;
    now.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    now.c_cc[VMIN] = 1;
    now.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &now);
  }
  void Restore() {
    if (saved_) ::tcsetattr(fd_, TCSANOW, &*saved_);
    saved_.reset();
  }

 private:
  int fd_;
  std::optional<termios> saved_;
};

// What the keys read say: -1 nothing for the wait, else the exit status.
// ESC alone (not the start of a cursor key's sequence) is the user's leave;
// a Ctrl-C byte (a terminal that sends no signal for it) is as SIGINT.
int KeysSay(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0x03) return ExitSignalBase + SIGINT;
    if (bytes[i] != 0x1b) continue;
    if (i + 1 < count && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) continue;
    return ExitOk;
  }
  return -1;
}

// The first signal waiting on `fd`; 0 for none.
int TakeSignal(int fd) {
  signalfd_siginfo info{};
  if (::read(fd, &info, sizeof info) != sizeof info) return 0;
  return static_cast<int>(info.ssi_signo);
}

class Waiter {
 public:
  explicit Waiter(const StartWaitOptions& options) : options_(options), keys_(options.keys_fd) {}

  StartWaitEnd Run(const std::function<void()>& work) {
    const sigset_t ending = WaitSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    signals_ = ::signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    done_ = ::eventfd(0, EFD_CLOEXEC);
    StartWork(work);
    StartWaitEnd end = Wait();
    Erase();
    keys_.Restore();
    if (end.done) {
      thread_.join();
      // An ending signal that came as the work ended still ends the program.
      if (const int sig = TakeSignal(signals_); sig != 0 && sig != SIGTSTP)
        end = {false, ExitSignalBase + sig};
    } else {
      thread_.detach();
    }
    ::close(signals_);
    if (end.done) ::close(done_);  // else the work still signals it
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (end.done && *failure_) std::rethrow_exception(*failure_);
    return end;
  }

 private:
  void StartWork(const std::function<void()>& work) {
    // A write into a pipe whose reader has gone (--list | head) still ends
    // the program, as without the wait.
    sigset_t all, before;
    sigfillset(&all);
    sigdelset(&all, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const int done = done_;
    thread_ = std::thread([failure = failure_, work, done] {
      try {
        work();
      } catch (...) {
        *failure = std::current_exception();
      }
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t put = ::write(done, &one, sizeof one);
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  StartWaitEnd Wait() {
    for (;;) {
      pollfd fds[3] = {{done_, POLLIN, 0}, {signals_, POLLIN, 0}, {options_.keys_fd, POLLIN, 0}};
      const nfds_t count = shown_ ? 3 : 2;
      const auto timeout = shown_ ? options_.every : options_.after;
      const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
      if (ready < 0 && errno != EINTR) {
        // No way to wait for keys: the work is waited for alone.
        uint64_t ended = 0;
        while (::read(done_, &ended, sizeof ended) < 0 && errno == EINTR) {
        }
        return {true, 0};
      }
      if (fds[0].revents & POLLIN) return {true, 0};
      if (fds[1].revents & POLLIN) {
        const int sig = TakeSignal(signals_);
        if (sig == SIGTSTP) {
          Suspend();
          continue;
        }
        if (sig != 0) return {false, ExitSignalBase + sig};
      }
      if (shown_ && fds[2].revents != 0) {
        unsigned char bytes[256];
        const ssize_t got = ::read(options_.keys_fd, bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
          return {false, ExitSignalBase + SIGHUP};  // the terminal has gone
        }
        if (got > 0) {
          if (const int code = KeysSay(bytes, static_cast<std::size_t>(got)); code >= 0)
            return {false, code};
        }
      }
      if (ready == 0) Show();
    }
  }

  void Show() {
    if (!shown_) keys_.Take();
    shown_ = true;
    std::string text = options_.line ? options_.line() : std::string();
    if (options_.keys_fd >= 0) text += EscToStop;
    text = FitLine(text, Width(options_.line_fd) - 1);
    WriteLine("\r" + text + "\x1b[K");
  }

  // Ctrl-Z: the line erased and the terminal as it was while the program
  // is stopped; both back once it goes on.
  void Suspend() {
    if (shown_) {
      WriteLine("\r\x1b[K");
      keys_.Restore();
    }
    ::kill(::getpid(), SIGSTOP);
    if (shown_) {
      keys_.Take();
      Show();
    }
  }

  void WriteLine(const std::string& bytes) {
    if (options_.hush != nullptr) {
      options_.hush->Write(options_.line_fd, bytes);
    } else {
      WriteAll(options_.line_fd, bytes);
    }
  }

  void Erase() {
    if (!shown_) return;
    if (options_.hush != nullptr) {
      options_.hush->Hush();
    } else {
      WriteAll(options_.line_fd, "\r\x1b[K");
    }
  }

  const StartWaitOptions& options_;
  KeyMode keys_;
  bool shown_ = false;
  int signals_ = -1;
  int done_ = -1;
  std::thread thread_;
  // Shared with the work, which may outlive the wait.
  std::shared_ptr<std::exception_ptr> failure_ = std::make_shared<std::exception_ptr>();
};

}  // namespace

void LineHush::Hush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hushed_) return;
  hushed_ = true;
  if (shown_on_ >= 0) WriteAll(shown_on_, "\r\x1b[K");
}

bool LineHush::Write(int fd, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hushed_) return false;
  WriteAll(fd, bytes);
  shown_on_ = fd;
  return true;
}

StartWaitEnd WaitForStart(const StartWaitOptions& options, const std::function<void()>& work) {
  Waiter waiter(options);
  return waiter.Run(work);
}

void EndNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

std::string ShownBytes(long long bytes) {
  char text[32];
  if (bytes < (1 << 20)) {
    std::snprintf(text, sizeof text, "%lld KB", bytes >> 10);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  }
  return text;
}

}  // namespace qvd
