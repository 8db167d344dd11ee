// The program's side of the print module's boundary: a job sink that opens
// its printer in the module at first use and talks to it only through the
// module's table of C calls (platform/printer_module_abi.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/printer/printer_job.h"
#include "host/printer/module/printer_module_abi.h"

namespace qvd {

// Gives the module's table, or null with the reason in `error`; called at
// most once for each sink, when it is first used.
using ModuleLoader = std::function<const QvdPrintModule*(std::string& error)>;

std::unique_ptr<JobSink> ModulePdfFileSink(ModuleLoader load, const std::string& path,
                                           const PrinterPortOptions& options);
std::unique_ptr<JobSink> ModulePrintQueueSink(ModuleLoader load, const std::string& queue,
                                              bool raw, const PrinterPortOptions& options);

}  // namespace qvd
