// The program's side of the archive module's boundary: archives as disks,
// listed and read by libarchive in the module and reached only through its
// table of C calls (host/disk/archive_module_abi.h). The program passes the
// loaded module's table (host/module), the tests the linked one's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/disk/archive_module_abi.h"
#include "host/disk/listed_disk.h"

namespace qvd {

// Gives the archive module's table, or null with the reason in `error`.
using ArchiveModuleGetter = std::function<const QvdArchiveModule*(std::string& error)>;

// The archive in the file at `path`, listed through the module's table; null
// and the module's reason ("not an archive" when the file is none).
std::unique_ptr<ListedDisk> OpenModuleArchive(const QvdArchiveModule& module,
                                              const std::string& path, std::string& error);

}  // namespace qvd
