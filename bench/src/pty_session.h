// The benchmarks' names for the shared pseudo-terminal and emulator harness
// (tests/testkit/pty_terminal.h).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "pty_terminal.h"

namespace bench {

using Clock = qvd::Clock;
using Ms = qvd::Ms;
using PtySession = qvd::PtyTerminal;
using Cell = qvd::TermCell;
using Screen = std::vector<Cell>;  // row-major, rows() x cols()

// Cells the same byte for byte: an erased cell differs from a written space.
inline bool SameCell(const Cell& a, const Cell& b) { return a == b && a.ch == b.ch; }
inline bool SameScreen(const Screen& a, const Screen& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameCell);
}

}  // namespace bench
