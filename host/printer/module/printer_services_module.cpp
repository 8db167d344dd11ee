// The loadable module of the PDF and print service printers: two plain
// entry points that the program finds by name.
#include "host/printer/module/printer_services.h"

extern "C" {

__attribute__((visibility("default"))) qvd::JobSink* qvdmenu_make_pdf_file_sink(
    const std::string& path, const qvd::PrinterPortOptions& options) {
  return qvd::MakePdfFileSink(path, options).release();
}

__attribute__((visibility("default"))) qvd::JobSink* qvdmenu_make_print_queue_sink(
    const std::string& queue, bool raw, const qvd::PrinterPortOptions& options) {
  return qvd::MakePrintQueueSink(queue, raw, options).release();
}

}  // extern "C"

namespace {
// Both entry points must keep the types the program calls them with.
[[maybe_unused]] constexpr qvd::PdfFileSinkMaker PdfMakerType = &qvdmenu_make_pdf_file_sink;
[[maybe_unused]] constexpr qvd::PrintQueueSinkMaker QueueMakerType = &qvdmenu_make_print_queue_sink;
}  // namespace
