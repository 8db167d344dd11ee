// The PDF and print service printers, linked in (for the tests).
#include "host/printer/module/printer_services.h"

namespace qvd {

std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options) {
  return MakePdfFileSink(path, options);
}

std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options) {
  return MakePrintQueueSink(queue, raw, options);
}

}  // namespace qvd
