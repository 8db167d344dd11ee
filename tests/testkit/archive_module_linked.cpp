// The archive module's code linked in (for the tests), reached through the
// same table of C calls as the loaded module.
#include "host/disk/module/archive_module_entry.h"
#include "linked_modules.h"

namespace qvd {

const QvdArchiveModule* LinkedArchiveModule(std::string& error) {
  const QvdArchiveModule* table = qvdmenu_archive_module(QVD_ARCHIVE_MODULE_VERSION);
  if (table == nullptr) error = "the linked archive module is of another version";
  return table;
}

}  // namespace qvd
