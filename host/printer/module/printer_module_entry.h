// The print module's entry point: what qvdmenu-print.so exports, and what the
// tests call to reach the module's code linked in.
#pragma once

#include "host/printer/printer_module_abi.h"

extern "C" const QvdPrintModule* qvdmenu_print_module(uint32_t version);
