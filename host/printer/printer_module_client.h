// The program's side of the print module's boundary: the PDF and print
// service printers as job sinks that get the module's table at first use
// (from PrinterPortOptions::print_module) and talk to their printer in the
// module only through its C calls (host/printer/printer_module_abi.h).
#pragma once

#include <memory>
#include <string>

#include "host/printer/printer_job.h"
#include "host/printer/printer_options.h"

namespace qvd {

// PDF files at PATH: a folder (one that exists, or a name ending in /) gets
// a new file for each job; any other name is one file of all the run's
// pages, rewritten whole after each job.
std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options);

// A print service queue, an empty name for the default destination. Each
// job goes as a PDF of its pages, or with `raw` as the bytes sent.
std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options);

}  // namespace qvd
