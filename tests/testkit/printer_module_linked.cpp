// The print module's code linked in (for the tests), reached through the
// same table of C calls as the loaded module.
#include "host/printer/module/printer_module_entry.h"
#include "linked_modules.h"

namespace qvd {

const QvdPrintModule* LinkedPrintModule(std::string& error) {
  const QvdPrintModule* table = qvdmenu_print_module(QVD_PRINT_MODULE_VERSION);
  if (table == nullptr) error = "the linked print module is of another version";
  return table;
}

PrinterPortOptions LinkedPrinterOptions() {
  PrinterPortOptions options;
  options.print_module = LinkedPrintModule;
  return options;
}

}  // namespace qvd
