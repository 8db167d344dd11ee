// Carrying a printer write through stalls: every byte goes, in order, however
// long the printer pauses, until it has taken nothing for the stall limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qvd {

// The stall limit of the PC's printer: a write that makes no progress for
// this long fails as a device or file write error.
constexpr std::chrono::milliseconds PrinterStallLimit{20000};

struct StallRules {
  std::chrono::milliseconds limit = PrinterStallLimit;
  // The clock that times the stall.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits a little for the printer to take bytes again.
  std::function<void()> wait;
  // How often, while stalled, `give_up` is asked; it may read the keyboard
  // meanwhile. True ends the write at once, as failed (an ending signal).
  std::chrono::milliseconds check_every{100};
  std::function<bool()> give_up;
};

// Writes what it can of `count` bytes: how many it took, 0 when the printer
// takes nothing now, -1 on an error.
using WriteSome = std::function<long(const uint8_t* bytes, std::size_t count)>;

// Returns 0 once every byte has gone, or `error_code` on an error, after the
// stall limit without progress, or when `give_up` says so. A key pressed
// meanwhile drops nothing: what stops printing on a key is the print loop,
// between whole lines.
int WriteThroughStalls(const uint8_t* bytes, std::size_t count, const WriteSome& write_some,
                       const StallRules& rules, int error_code);

}  // namespace qvd
