// The PDF and print service printers proper, inside the print module. They
// need cairo, fontconfig and libcups, which the program loads only when such
// a printer is first used (host/module/printer_module_loaded.cpp), so that
// starting the menu stays quick and a machine without those libraries still
// runs it. The tests link them in (tests/testkit/printer_module_linked.cpp).
// Either way the program reaches them only through the module's table of C
// calls (printer_module_entry.cpp).
#pragma once

#include <memory>
#include <string>

#include "host/printer/printer_job.h"
#include "host/printer/printer_options.h"

namespace qvd {

std::unique_ptr<JobSink> MakePdfFileSink(const std::string& path,
                                         const PrinterPortOptions& options);
std::unique_ptr<JobSink> MakePrintQueueSink(const std::string& queue, bool raw,
                                            const PrinterPortOptions& options);

}  // namespace qvd
