// Checking one disk: the menu's own procedures run on the check machine, and
// what they hold, show and print is read back into a report.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "check/disk_report.h"
#include "host/disk/archive_module_client.h"

namespace qvd {

struct CheckOptions {
  // The most the README viewer's line list may take. The terminal machine
  // takes half of the memory it may use; when nothing tells, 256 MB.
  std::size_t heap_limit = std::size_t{256} << 20;
  // The archive module's table, for disks given as archives: the program
  // passes the loaded module's; without one an archive cannot be opened.
  ArchiveModuleGetter archive_module;
};

// Checks the disk at `disk`: a folder of the host.
DiskReport CheckDisk(const std::string& disk, const CheckOptions& options = {});

}  // namespace qvd
