// The PDF and print service printers, loaded from their module when one is
// first asked for its status or given a job. Until then nothing of cairo,
// fontconfig or libcups is in the process. A module that cannot be loaded
// makes a printer that is off, with the reason as its problem. Only the
// module's table of C calls crosses (printer_module_abi.h).
#include "common/host_module.h"
#include "host/printer/module/printer_module_sink.h"

namespace qvd {

namespace {

constexpr const char* ModuleName = "qvdmenu-print.so";

ModuleTable<QvdPrintModule> Load() {
  ModuleTable<QvdPrintModule> module =
      LoadModuleTable<QvdPrintModule>(ModuleName, QVD_PRINT_MODULE_ENTRY, QVD_PRINT_MODULE_VERSION);
  if (!module.found) {
    module.error = std::string("PDF and print service printing is not installed (") +
                   ModuleName + " not found)";
  }
  return module;
}

// Loaded at most once a run: the library stays in the process once it is in.
const QvdPrintModule* Loaded(std::string& error) {
  static const ModuleTable<QvdPrintModule> module = Load();
  error = module.error;
  return module.table;
}

}  // namespace

std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options) {
  return ModulePdfFileSink(Loaded, path, options);
}

std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options) {
  return ModulePrintQueueSink(Loaded, queue, raw, options);
}

}  // namespace qvd
