// The tables of the print and archive modules linked into the tests, for
// PrinterPortOptions::print_module and OpenDisk, in place of the modules
// the program loads (host/module/loaded_modules.h).
#pragma once

#include <string>

#include "host/disk/archive_module_abi.h"
#include "host/printer/printer_module_abi.h"
#include "host/printer/printer_options.h"

namespace qvd {

const QvdPrintModule* LinkedPrintModule(std::string& error);
const QvdArchiveModule* LinkedArchiveModule(std::string& error);

// Printer options whose PDF and print service printers are the linked ones.
PrinterPortOptions LinkedPrinterOptions();

}  // namespace qvd
