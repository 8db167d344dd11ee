// FatalIoStop: the runtime error line on standard output, then the exit.
#include "common/fatal.h"

#include <cstdio>

#include "pc/machine.h"

namespace qvd {

void FatalIoStop(Machine& machine, int code, IoSite site) {
  const unsigned where = static_cast<unsigned>(site);
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code,
                (where >> 8) & 0xFF, where & 0xFF);
  machine.StdoutWrite(line);
  machine.Exit(code);
}

}  // namespace qvd
