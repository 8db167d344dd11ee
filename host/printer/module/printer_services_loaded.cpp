// The PDF and print service printers, loaded from their module when one is
// first asked for its status or given a job. Until then nothing of cairo,
// fontconfig or libcups is in the process. A module that cannot be loaded
// makes a printer that is off, with the reason as its problem. Only the
// module's table of C calls crosses (platform/printer_module_abi.h).
#include "common/host_module.h"
#include "host/printer/module/printer_module_sink.h"

namespace qvd {

namespace {

constexpr const char* ModuleName = "qvdmenu-print.so";

struct Module {
  const QvdPrintModule* table = nullptr;
  std::string error;
};

Module Load() {
  Module module;
  const ModuleEntry found = LoadModuleEntry(ModuleName, QVD_PRINT_MODULE_ENTRY);
  if (!found.found) {
    module.error = std::string("PDF and print service printing is not installed (") +
                   ModuleName + " not found)";
  } else if (found.entry == nullptr) {
    module.error = found.error;
  } else if ((module.table = reinterpret_cast<QvdPrintModuleEntry>(found.entry)(
                  QVD_PRINT_MODULE_VERSION)) == nullptr) {
    module.error = found.path + " is of another version than the program";
  }
  return module;
}

// Loaded at most once a run: the library stays in the process once it is in.
const QvdPrintModule* Loaded(std::string& error) {
  static const Module module = Load();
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
