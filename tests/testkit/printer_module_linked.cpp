// The PDF and print service printers linked in (for the tests), reached
// through the same table of C calls as the loaded module.
#include "host/printer/module/printer_module_sink.h"
#include "host/printer/module/printer_services.h"

namespace qvd {

namespace {
const QvdPrintModule* Linked(std::string& error) {
  const QvdPrintModule* table = qvdmenu_print_module(QVD_PRINT_MODULE_VERSION);
  if (table == nullptr) error = "the linked print module is of another version";
  return table;
}
}  // namespace

std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options) {
  return ModulePdfFileSink(Linked, path, options);
}

std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options) {
  return ModulePrintQueueSink(Linked, queue, raw, options);
}

}  // namespace qvd
