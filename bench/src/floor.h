// The floor of a screen change: the fewest bytes a program could send to take
// the terminal from one screen to the next, under a simple cost model (each
// changed cell written once, the cheapest cursor move between runs of changed
// cells, the shortest colour change). Used for the menu step's goal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pty_session.h"

namespace bench {

size_t Utf8Len(uint32_t ch);
// ESC [ row ; col H in its shortest form (1-based).
size_t CupLen(int row, int col);
// Bytes to go from `before` to `after` (same size, `cols` wide).
size_t CellFloor(const Screen& before, const Screen& after, int cols);
// How many cells differ.
size_t ChangedCells(const Screen& before, const Screen& after);

}  // namespace bench
