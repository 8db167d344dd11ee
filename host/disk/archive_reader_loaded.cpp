// The archive module, loaded at the first archive and kept for the rest of the run.
#include "common/host_module.h"
#include "host/disk/archive_reader.h"

namespace qvd {

namespace {

constexpr const char* ModuleName = "qvdmenu-archive.so";

struct Module {
  const QvdArchiveModule* table = nullptr;
  std::string error;
};

Module Load() {
  Module module;
  const ModuleEntry found = LoadModuleEntry(ModuleName, QVD_ARCHIVE_MODULE_ENTRY);
  if (found.entry == nullptr) {
    module.error = found.error;
  } else if ((module.table = reinterpret_cast<QvdArchiveModuleEntry>(found.entry)(
                  QVD_ARCHIVE_MODULE_VERSION)) == nullptr) {
    module.error = found.path + " is of another version than the program";
  }
  return module;
}

}  // namespace

const QvdArchiveModule* ArchiveModule(std::string& error) {
  static const Module module = Load();
  error = module.error;
  return module.table;
}

}  // namespace qvd
