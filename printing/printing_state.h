// State of documentation printing.
#pragma once

#include <cstdint>

namespace qvd {

struct PrintingState {
  uint16_t LastPrinterStatus = 0;
};

}  // namespace qvd
