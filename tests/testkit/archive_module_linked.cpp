// The archive source linked in (for the tests), reached through the module's table of C calls.
#include "host/disk/archive_module.h"
#include "host/disk/archive_reader.h"

namespace qvd {

const QvdArchiveModule* ArchiveModule(std::string& error) {
  const QvdArchiveModule* table = qvdmenu_archive_module(QVD_ARCHIVE_MODULE_VERSION);
  if (table == nullptr) error = "the linked archive module is of another version";
  return table;
}

}  // namespace qvd
