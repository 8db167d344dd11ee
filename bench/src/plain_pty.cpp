// The plain pseudo-terminal: a child on a pty, its output read and timed.
#include "plain_pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace bench {

// The test for a positive id matters: child_ is -1 before Start and after a failed fork, and kill
// with -1 would signal every process the user may signal. waitpid then reaps the child so no
// zombie stays.
PlainPty::~PlainPty() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PlainPty::Start(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::vector<std::string>& unset) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) return false;
  if (child_ == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    for (const char* name : {"LC_ALL", "LINES", "COLUMNS", "ESCDELAY", "NO_COLOR", "TERMINFO"}) {
      unsetenv(name);
    }
    // The removals come before the settings from env, so a name given in both ends up set.
    for (const std::string& name : unset) unsetenv(name.c_str());
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // With a non-blocking master, a read that finds nothing returns EAGAIN instead of hanging past
  // the limit.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

Clock::time_point PlainPty::Write(std::string_view bytes) {
  // Taken before the write, so the time of an answer includes the write itself.
  const Clock::time_point at = Clock::now();
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return at;
  return at;
}

// Each read that brings bytes moves the quiet deadline on, but never past the limit. With quiet
// 300 ms, a last byte at 120 ms ends the wait at 420 ms, and answer.last still says 120. Without
// output, bytes stays 0 and last is the start of the call, so callers must check bytes first.
PlainPty::Answer PlainPty::ReadUntilQuiet(Ms quiet, Ms limit) {
  Answer answer;
  const Clock::time_point until = Clock::now() + limit;
  Clock::time_point heard = Clock::now();
  answer.last = heard;
  for (;;) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point wake = std::min(heard + quiet, until);
    if (now >= wake) return answer;
    pollfd fd = {master_, POLLIN, 0};
    // Rounded up, since a remainder below 1 ms would become a timeout of 0 and make the loop spin.
    const int wait = static_cast<int>(std::chrono::ceil<Ms>(wake - now).count());
    if (poll(&fd, 1, wait) <= 0) continue;
    char buf[65536];
    const ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0) {
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) return answer;  // the child has gone
      continue;
    }
    heard = answer.last = Clock::now();
    answer.bytes += static_cast<std::size_t>(got);
    output_.append(buf, static_cast<std::size_t>(got));
  }
}

// Returns a running total, so Press takes the difference of two calls.
long PlainPty::WriteCalls() const {
  std::ifstream io("/proc/" + std::to_string(child_) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("syscw:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace bench
