// The archive module, loaded at the first archive and kept for the rest of the run.
#include "common/host_module.h"
#include "host/disk/archive_reader.h"

namespace qvd {

namespace {
constexpr const char* ModuleName = "qvdmenu-archive.so";
}  // namespace

const QvdArchiveModule* ArchiveModule(std::string& error) {
  static const ModuleTable<QvdArchiveModule> module =
      LoadModuleTable<QvdArchiveModule>(ModuleName, QVD_ARCHIVE_MODULE_ENTRY, QVD_ARCHIVE_MODULE_VERSION);
  error = module.error;
  return module.table;
}

}  // namespace qvd
