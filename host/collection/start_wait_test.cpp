// The start's wait over pipes: the line, ESC, Ctrl-C and the other ending
// signals, a terminal that goes away, and work that writes for itself. No
// test waits on the clock: a wait of an hour never shows its line, one of
// zero shows it at once, and the work is held until the test lets it go.
#include "host/collection/start_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace qvd {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    CloseWrite();
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  void Put(const std::string& bytes) const {
    ASSERT_EQ(::write(write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What was written so far, without waiting.
  std::string Take() const {
    std::string all;
    const int flags = ::fcntl(read, F_GETFL);
    ::fcntl(read, F_SETFL, flags | O_NONBLOCK);
    char block[4096];
    for (ssize_t got; (got = ::read(read, block, sizeof block)) > 0;) {
      all.append(block, static_cast<std::size_t>(got));
    }
    ::fcntl(read, F_SETFL, flags);
    return all;
  }
};

// Work held until the test lets it go; it may outlive the wait (an ended
// wait leaves it running), so what it shares is held by both.
struct HeldWork {
  std::shared_ptr<std::promise<void>> go = std::make_shared<std::promise<void>>();
  std::shared_future<void> let_go = go->get_future().share();
  std::function<void()> Work(std::function<void()> first = {}) const {
    return [future = let_go, first] {
      if (first) first();
      future.wait();
    };
  }
  void Release() const { go->set_value(); }
};

StartWaitOptions Options(const Pipe& keys, const Pipe& line, milliseconds after) {
  StartWaitOptions options;
  options.keys_fd = keys.read;
  options.line_fd = line.write;
  options.after = after;
  options.every = milliseconds(1);
  options.line = [] { return std::string("qvdmenu: reading BIG.ZIP: 3 KB read"); };
  return options;
}

TEST(StartWait, AShortWaitSaysNothingAndReadsNoKey) {
  Pipe keys, line;
  keys.Put("x");
  bool ran = false;
  const StartWaitEnd end = WaitForStart(Options(keys, line, hours(1)), [&] { ran = true; });
  EXPECT_TRUE(end.done);
  EXPECT_TRUE(ran);
  EXPECT_EQ(line.Take(), "");
  EXPECT_EQ(keys.Take(), "x");  // left for the program that follows
}

// Once the line shows, each key ends the wait as the table says: ESC alone
// (0), Ctrl-C's byte (130); a cursor key's sequence and letters do not, so
// the Ctrl-C sent after them ends it.
TEST(StartWait, EscAndCtrlCEndTheWaitOtherKeysDoNot) {
  struct Case {
    const char* keys;
    int code;
  };
  for (const Case& c : {Case{"\x1b", 0}, Case{"ab\x1b", 0}, Case{"\x03", 130}, Case{"\x1b[A", 130},
                        Case{"\x1bOB", 130}, Case{"q", 130}}) {
    Pipe keys, line;
    HeldWork held;
    const std::string sent = c.keys;
    const StartWaitEnd end =
        WaitForStart(Options(keys, line, milliseconds(0)), held.Work([&keys, sent] {
          keys.Put(sent);
          if (sent != "\x1b" && sent != "ab\x1b" && sent != "\x03") keys.Put("\x03");
        }));
    EXPECT_FALSE(end.done) << c.keys;
    EXPECT_EQ(end.code, c.code) << c.keys;
    const std::string shown = line.Take();
    EXPECT_TRUE(shown.starts_with("\rqvdmenu: reading BIG.ZIP: 3 KB read   ESC to stop\x1b[K"))
        << shown;
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "the line is erased";
    held.Release();
  }
}

TEST(StartWait, AnEndingSignalEndsTheWaitWithItsStatus) {
  for (const auto& [sig, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143},
                                  std::pair{SIGHUP, 129}, std::pair{SIGQUIT, 131}}) {
    Pipe keys, line;
    HeldWork held;
    const pthread_t waiter = pthread_self();
    const int s = sig;
    // Sent once the line shows (looked at, not read: the test reads it).
    const int line_read = line.read;
    const StartWaitEnd end =
        WaitForStart(Options(keys, line, milliseconds(0)), held.Work([line_read, waiter, s] {
          pollfd shows = {line_read, POLLIN, 0};
          ::poll(&shows, 1, -1);
          pthread_kill(waiter, s);
        }));
    EXPECT_FALSE(end.done);
    EXPECT_EQ(end.code, code) << sig;
    const std::string shown = line.Take();
    EXPECT_TRUE(shown.ends_with("ESC to stop\x1b[K\r\x1b[K")) << shown;
    held.Release();
  }
}

// A signal that comes just as the work ends still ends the program; the
// signals are the program's own again once the wait is over.
TEST(StartWait, ASignalAsTheWorkEndsIsNotLost) {
  Pipe keys, line;
  const pthread_t waiter = pthread_self();
  const StartWaitEnd end =
      WaitForStart(Options(keys, line, hours(1)), [waiter] { pthread_kill(waiter, SIGTERM); });
  EXPECT_FALSE(end.done);
  EXPECT_EQ(end.code, 143);
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGTERM));
}

TEST(StartWait, ATerminalThatGoesAwayEndsTheWaitAsAHangUp) {
  Pipe keys, line;
  HeldWork held;
  // The terminal's end, closed by the work once the wait has begun.
  const int terminal = keys.write;
  keys.write = -1;
  const StartWaitEnd end = WaitForStart(Options(keys, line, milliseconds(0)),
                                        held.Work([terminal] { ::close(terminal); }));
  EXPECT_FALSE(end.done);
  EXPECT_EQ(end.code, 129);
  held.Release();
}

// Work that writes for itself (--list) hushes the line: erased once, never
// written again; without keys the line offers no ESC.
TEST(StartWait, TheWorksOwnOutputHushesTheLine) {
  Pipe line;
  LineHush hush;
  StartWaitOptions options;
  options.keys_fd = -1;
  options.line_fd = line.write;
  options.after = milliseconds(0);
  options.every = milliseconds(1);
  options.line = [] { return std::string("qvdmenu: reading C"); };
  options.hush = &hush;
  std::string before_hush;
  const StartWaitEnd end = WaitForStart(options, [&] {
    // Held until the line has shown, then hushed.
    while ((before_hush += line.Take()).empty()) {
      ::poll(nullptr, 0, 1);
    }
    hush.Hush();
    before_hush += line.Take();
  });
  EXPECT_TRUE(end.done);
  EXPECT_TRUE(before_hush.starts_with("\rqvdmenu: reading C\x1b[K")) << before_hush;
  EXPECT_TRUE(before_hush.ends_with("\rqvdmenu: reading C\x1b[K\r\x1b[K")) << before_hush;
  EXPECT_EQ(line.Take(), "");
}

TEST(StartWait, TheWorksFailureIsThrownOnceItHasEnded) {
  Pipe keys, line;
  EXPECT_THROW(
      WaitForStart(Options(keys, line, hours(1)), [] { throw std::runtime_error("cannot read"); }),
      std::runtime_error);
}

TEST(StartWait, TheLineIsCutToTheTerminalsWidthByCharacters) {
  const std::string u_umlaut = "\xc3\x9c", e_acute = "\xc3\xa9";
  const std::string name = u_umlaut + "ber/Caf" + e_acute + ".zip";  // 13 characters
  EXPECT_EQ(FitLine("qvdmenu: reading A", 79), "qvdmenu: reading A");
  EXPECT_EQ(FitLine("abcdef", 3), "abc");
  EXPECT_EQ(FitLine(name, 13), name);
  EXPECT_EQ(FitLine(name, 9), u_umlaut + "ber/Caf" + e_acute);
  EXPECT_EQ(FitLine(name, 8), u_umlaut + "ber/Caf");
  EXPECT_EQ(FitLine(name, 1), u_umlaut);
  EXPECT_EQ(FitLine("", 5), "");
}

TEST(StartWait, BytesAreShownInKilobytesThenMegabytes) {
  EXPECT_EQ(ShownBytes(0), "0 KB");
  EXPECT_EQ(ShownBytes(3 * 1024 + 5), "3 KB");
  EXPECT_EQ(ShownBytes((1 << 20) - 1), "1023 KB");
  EXPECT_EQ(ShownBytes(1 << 20), "1.0 MB");
  EXPECT_EQ(ShownBytes(51LL << 20), "51.0 MB");
  EXPECT_GE(BytesReadSoFar(), 0);
}

}  // namespace
}  // namespace qvd
