// State of the console library: the active window, its cursor and colours.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace qvd {

struct ConsoleState {
  // The active window, absolute and inclusive, 1-based.
  int X1 = 1, Y1 = 1, X2 = 80, Y2 = 25;
  // The cursor, relative to the window, 1-based.
  int X = 1, Y = 1;
  Attr ConsoleAttr = 0x07;
  // The scan code GetKey still owes after returning 0 for an extended key.
  int PendingScan = -1;
};

}  // namespace qvd
