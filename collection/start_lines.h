// The start's waits as the program runs them, before the terminal is
// taken: reading the path named, and a collection's scan finding its first
// disk (host/collection/start_wait shows their line and answers the keys).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "collection/disk_feed.h"

namespace qvd {

// The start's wait, timed from the program's start: a wait that has lasted
// QVD_PROGRESS_AFTER_MS milliseconds (500 unless set; tests set 0) shows its
// line.
using Clock = std::chrono::steady_clock;
struct StartClock {
  Clock::time_point at = Clock::now();
  std::chrono::milliseconds after = ProgressAfter();
  bool said = false;  // a line has been shown: the next wait's shows at once

  static std::chrono::milliseconds ProgressAfter() {
    const char* value = std::getenv("QVD_PROGRESS_AFTER_MS");
    char* end = nullptr;
    const long ms = value != nullptr ? std::strtol(value, &end, 10) : -1;
    if (value == nullptr || *value == '\0' || *end != '\0' || ms < 0 || ms > 60000) {
      return std::chrono::milliseconds(500);
    }
    return std::chrono::milliseconds(ms);
  }
  // What is left of the threshold now.
  std::chrono::milliseconds Left() const {
    if (said) return std::chrono::milliseconds(0);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at);
    return spent >= after ? std::chrono::milliseconds(0) : after - spent;
  }
};

// For tests: QVD_HOLD_START names a FIFO that the start reads to its end,
// inside its wait, before it reads a path that is no folder (or runs --list
// or --check), so that a test holds the wait as long as it wants and sees
// its line, keys and signals answered.
void HoldStart();

// The line while a path is read to learn what it is.
std::function<std::string()> ReadingLine(const std::string& path);

// The line while a collection's scan looks for its first disk.
std::function<std::string()> LookingLine(const std::string& path, const ScanFeed& feed);

// Runs `work`, the terminal's keys and the ending signals answered once the
// start has waited long: ESC ends the program (status 0), Ctrl-C with 130,
// with the line erased and the terminal as it was.
void Waited(StartClock& started, std::function<std::string()> say,
            const std::function<void()>& work);

// Runs --list or --check: when standard error is a terminal, a wait of more
// than the threshold before their first output shows a line there (what is
// read, how far), erased at that output; Ctrl-C erases it too (130). Else
// the command runs as it is.
int WithLineUntilOutput(const std::string& path,
                        const std::function<int(std::FILE*, std::FILE*)>& command);

}  // namespace qvd
