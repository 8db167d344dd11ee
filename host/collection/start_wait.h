// The wait at the start, before the terminal is taken: reading a large
// archive to learn what it is and finding a collection's first disk may
// take seconds. Once the wait has lasted a moment, one line on the
// terminal says what is being read and how far it has come, and ESC or an
// ending signal (Ctrl-C) ends the wait at once with the terminal as it was.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace qvd {

// The line's turn on the terminal, for work that writes there itself: its
// first output hushes the line, which is erased then and not written again.
class LineHush {
 public:
  // Erases the line if it shows, and keeps it off from now on.
  void Hush();
  // Writes `bytes` on `fd` unless hushed; false when hushed.
  bool Write(int fd, const std::string& bytes);

 private:
  std::mutex mutex_;
  bool hushed_ = false;
  int shown_on_ = -1;  // the line shows there
};

struct StartWaitOptions {
  // Where keys are read (the terminal; -1 for none: then only signals end
  // the wait) and where the line is written.
  int keys_fd = 0;
  int line_fd = 2;
  // How long the wait goes unsaid; the line then says again how far the
  // work has come every `every`.
  std::chrono::milliseconds after{500};
  std::chrono::milliseconds every{100};
  // What the line says now ("reading BIG.ZIP: 3.2 MB read"), asked each
  // time it is written; "   ESC to stop" follows it when keys are read.
  std::function<std::string()> line;
  // When given, the work's own output hushes the line.
  LineHush* hush = nullptr;
};

// What ended the wait.
struct StartWaitEnd {
  bool done = false;  // the work ended by itself
  // Else the program's exit status: 0 for ESC, 128 + the signal for an
  // ending signal (130 for Ctrl-C), 129 for a terminal that went away.
  int code = 0;
};

// Runs `work` in a thread of its own (no signal reaches it but the SIGPIPE
// of its own writes) and waits for it. The line, once written, is erased
// before this returns. When the user ends the wait the work is left
// running: the caller ends the process (EndNow) rather than wait for it.
// The ending signals are held back in the calling thread while this runs.
StartWaitEnd WaitForStart(const StartWaitOptions& options, const std::function<void()>& work);

// Ends the process at once with `code`, standard error flushed: the work of
// an ended wait is not waited for.
[[noreturn]] void EndNow(int code);

// The bytes this process has read from files so far (rchar of /proc/self/io);
// -1 when it cannot be known.
long long BytesReadSoFar();

// `text` cut to its first `room` characters (UTF-8), so that the line never
// wraps.
std::string FitLine(const std::string& text, std::size_t room);

// "3.2 MB" for a count of bytes ("812 KB" under a megabyte).
std::string ShownBytes(long long bytes);

}  // namespace qvd
