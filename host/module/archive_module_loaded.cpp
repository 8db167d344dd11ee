// The archive module, loaded at the first archive and kept for the rest of the run.
#include "host/module/loaded_modules.h"
#include "host/module/module_loader.h"

namespace qvd {

namespace {
constexpr const char* ModuleName = "qvdmenu-archive.so";
}  // namespace

const QvdArchiveModule* LoadedArchiveModule(std::string& error) {
  static const ModuleTable<QvdArchiveModule> module = LoadModuleTable<QvdArchiveModule>(
      ModuleName, QVD_ARCHIVE_MODULE_ENTRY, QVD_ARCHIVE_MODULE_VERSION);
  error = module.error;
  return module.table;
}

}  // namespace qvd
