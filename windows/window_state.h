// State of the window stack: the console window in force and the saved pages.
#pragma once

#include <array>
#include <cstdint>

#include "common/screen_state.h"

namespace qvd {

constexpr int MaxWindowDepth = 5;

struct WindowRect {
  int16_t X1 = 1, Y1 = 1, X2 = 80, Y2 = 25;
  bool operator==(const WindowRect&) const = default;
};

struct SavedWindowRecord {
  std::array<uint8_t, PageBytes> Screen{};
  WindowRect Outer;
  int16_t CursorX = 1, CursorY = 1;
};

struct WindowState {
  WindowRect CurrentWindow;
  int16_t WindowDepth = 0;
  // Records 1 to MaxWindowDepth; record 0 is unused.
  std::array<SavedWindowRecord, MaxWindowDepth + 1> SavedWindow{};
};

}  // namespace qvd
