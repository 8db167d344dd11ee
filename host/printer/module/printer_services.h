// The PDF and print service printers proper. They need cairo, fontconfig and
// libcups, which the program loads only when such a printer is first used
// (printer_services_loaded.cpp), so that starting the menu stays quick and a
// machine without those libraries still runs it. The tests link them
// directly (printer_services_linked.cpp).
#pragma once

#include <memory>
#include <string>

#include "host/printer/printer_job.h"

namespace qvd {

std::unique_ptr<JobSink> MakePdfFileSink(const std::string& path,
                                         const PrinterPortOptions& options);
std::unique_ptr<JobSink> MakePrintQueueSink(const std::string& queue, bool raw,
                                            const PrinterPortOptions& options);

// The entry points of the loadable module, by the names it exports.
constexpr const char* PdfFileSinkEntry = "qvdmenu_make_pdf_file_sink";
constexpr const char* PrintQueueSinkEntry = "qvdmenu_make_print_queue_sink";
using PdfFileSinkMaker = JobSink* (*)(const std::string& path, const PrinterPortOptions& options);
using PrintQueueSinkMaker = JobSink* (*)(const std::string& queue, bool raw,
                                         const PrinterPortOptions& options);

}  // namespace qvd
