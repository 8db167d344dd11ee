// State of the screen layer, set once by InitScreen.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace qvd {

// Adapter classes as DetectAdapter reports them.
constexpr uint8_t AdapterMono = 0;
constexpr uint8_t AdapterCga = 1;
constexpr uint8_t AdapterEga = 2;
constexpr uint8_t AdapterMcga = 3;
constexpr uint8_t AdapterVga = 4;

struct ScreenState {
  uint8_t VideoMode = 3;
  uint16_t VideoSegment = ColourSegment;
  uint8_t AdapterType = AdapterVga;
  bool SnowCheck = false;
};

}  // namespace qvd
