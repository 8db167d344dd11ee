// A pseudo-terminal with nothing on the other side but a reader: no terminal
// emulator, no answer to any query the program sends. The way a key's time
// is measured here differs from the emulator's (pty_session.h): the key is
// written, then everything is read until the program has been quiet for a
// while, and the time is that of the last byte read.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_session.h"

namespace bench {

class PlainPty {
 public:
  PlainPty() = default;
  ~PlainPty();
  PlainPty(const PlainPty&) = delete;
  PlainPty& operator=(const PlainPty&) = delete;

  // Runs argv (argv[0] a path or a name on PATH) in cwd on an 80 x 25
  // pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8, with `env` set and
  // `unset` removed.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const std::vector<std::string>& unset = {});
  // Writes the bytes in one write(2); returns when.
  Clock::time_point Write(std::string_view bytes);

  struct Answer {
    Clock::time_point last;  // when the last read that brought bytes returned
    std::size_t bytes = 0;
  };
  // Reads until nothing has come for `quiet` (or `limit` has passed).
  Answer ReadUntilQuiet(Ms quiet, Ms limit);
  const std::string& Output() const { return output_; }
  // write(2) calls of the program so far (/proc/PID/io), or -1.
  long WriteCalls() const;

 private:
  pid_t child_ = -1;
  int master_ = -1;
  std::string output_;
};

}  // namespace bench
