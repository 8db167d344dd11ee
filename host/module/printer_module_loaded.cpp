// The PDF and print service printers' module, loaded when one of them is
// first asked for its status or given a job. Until then nothing of cairo,
// fontconfig or libcups is in the process. A module that cannot be loaded
// makes a printer that is off, with the reason as its problem.
#include "host/module/loaded_modules.h"
#include "host/module/module_loader.h"

namespace qvd {

namespace {

constexpr const char* ModuleName = "qvdmenu-print.so";

ModuleTable<QvdPrintModule> Load() {
  ModuleTable<QvdPrintModule> module =
      LoadModuleTable<QvdPrintModule>(ModuleName, QVD_PRINT_MODULE_ENTRY, QVD_PRINT_MODULE_VERSION);
  if (!module.found) {
    module.error = std::string("PDF and print service printing is not installed (") + ModuleName +
                   " not found)";
  }
  return module;
}

}  // namespace

// Loaded at most once a run: the library stays in the process once it is in.
const QvdPrintModule* LoadedPrintModule(std::string& error) {
  static const ModuleTable<QvdPrintModule> module = Load();
  error = module.error;
  return module.table;
}

}  // namespace qvd
