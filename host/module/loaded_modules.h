// The program's modules as the program uses them: qvdmenu-print.so and
// qvdmenu-archive.so, each loaded at its first use and kept for the rest of
// the run. main passes these getters on (PrinterPortOptions::print_module,
// OpenDisk); the tests pass the linked tables instead.
#pragma once

#include <string>

#include "host/disk/archive_module_abi.h"
#include "host/printer/printer_module_abi.h"

namespace qvd {

// The print module's table, or null with the reason in `error`.
const QvdPrintModule* LoadedPrintModule(std::string& error);

// The archive module's table, or null with the reason in `error`.
const QvdArchiveModule* LoadedArchiveModule(std::string& error);

}  // namespace qvd
