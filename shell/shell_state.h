// State of the menu shell: the disk description and the menu.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace qvd {

struct DiskInfo {
  Text Heading1, Heading2, Heading3;
  Text ReadmeName;
  Text StartCommand;
  Text ManualName;
};

struct ShellState {
  DiskInfo Disk;
  int16_t ShellFore = 15;
  int16_t ShellBack = 0;
  int16_t MenuChoice = 1;
  uint8_t LastKey = 0;
};

}  // namespace qvd
