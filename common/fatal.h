// The one fatal error path of checked I/O.
#pragma once

#include <cstdint>

namespace qvd {

class Machine;

// Where a checked operation failed. The value is printed as the location of
// the runtime error line, "SSSS:OOOO": the high byte names the subsystem and
// the low byte the operation, so the message tells where to look.
enum class IoSite : uint16_t {
  DiskInfoRead = 0x0101,    // shell: reading a line of DISKID.QVD
  DiskInfoClose = 0x0102,   // shell: closing DISKID.QVD
  ReadmeRead = 0x0401,      // viewer: reading a line of the README
  ReadmeClose = 0x0402,     // viewer: closing the README
  ManualOpen = 0x0501,      // printing: opening the manual
  ManualRead = 0x0502,      // printing: reading a line of the manual
  ManualClose = 0x0503,     // printing: closing the manual
  PrinterWrite = 0x0504,    // printing: a write to LPT1
  PrinterOpen = 0x0505,     // start-up: opening LPT1
  OrderFormWrite = 0x0601,  // order form: a write to LPT1
};

// Writes "Runtime error NNN at SSSS:OOOO." and CR LF on standard output and
// ends the program with the error number as exit code. Does not return.
[[noreturn]] void FatalIoStop(Machine& machine, int code, IoSite site);

}  // namespace qvd
