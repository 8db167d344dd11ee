// Checking one disk: the menu's own procedures run on the check machine, and
// what they hold, show and print is read back into a report.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "check/check_machine.h"
#include "check/disk_report.h"
#include "host/disk/archive_module_client.h"
#include "host/disk/listed_disk.h"

namespace qvd {

struct CheckOptions {
  // The most the README viewer's line list may take; unset, what the menu
  // takes on this machine (host/memory/memory_bounds.h).
  std::optional<std::size_t> heap_limit;
  // The archive module's table, for disks given as archives: the program
  // passes the loaded module's; without one an archive cannot be opened.
  ArchiveModuleGetter archive_module;
  // The most bytes read from any one file.
  std::size_t read_ceiling = CheckReadCeiling;
  // The least level of a finding listed in the report (all are counted).
  Level level = Level::Note;
};

// Checks the disk at `disk`: a folder of the host.
DiskReport CheckDisk(const std::string& disk, const CheckOptions& options = {});

// Checks a disk opened already (one inside an archive of disks), reported
// under `name`.
DiskReport CheckListedDisk(const std::string& name, std::unique_ptr<ListedDisk> disk,
                           const CheckOptions& options = {});

}  // namespace qvd
