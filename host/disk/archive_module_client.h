// Archives as disks, read by libarchive in a module of their own: loaded at
// the first archive (archive_reader_loaded.cpp), so that the menu starts
// without libarchive and what it pulls in, or linked in for the tests
// (archive_reader_linked.cpp). Either way only the module's table of C calls
// is used (archive_module_abi.h).
#pragma once

#include <memory>
#include <string>

#include "host/disk/archive_module_abi.h"
#include "host/disk/listed_disk.h"

namespace qvd {

// The archive module's table, or null with the reason in `error`.
const QvdArchiveModule* ArchiveModule(std::string& error);

// The archive in the file at `path`, listed through the module's table; null
// and the module's reason ("not an archive" when the file is none).
std::unique_ptr<ListedDisk> OpenModuleArchive(const QvdArchiveModule& module,
                                              const std::string& path, std::string& error);

}  // namespace qvd
