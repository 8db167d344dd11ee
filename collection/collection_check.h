// qvdmenu --check over collections: each DISK named that is no disk but
// holds disks is checked disk by disk, in list order, several at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/check_command.h"

namespace qvd {

// The disks of a check, each counted by its worst finding, whatever the
// level listed: with errors, else with warnings, else fine.
struct CheckTotals {
  int64_t checked = 0, with_errors = 0, with_warnings = 0, fine = 0;
  void Add(const DiskReport& report);
  // "3 disks checked: 1 with errors, 1 with warnings, 1 fine", and a line end.
  std::string Line() const;
};

// The processors this process may run on.
int ProcessorCount();

// Checks the disks named (the current folder, not scanned, when none is),
// with `jobs` disks checked at a time; each report is written to `out` in
// list order as soon as it and those before it are done; in text, when a
// collection was named or more than one disk checked, the totals line ends
// them. With `progress` a line on `err` counts the disks checked. Returns the exit status of the
// worst: 66 when a disk could not be opened, else 1 when one has an error.
int RunCollectionCheck(const std::vector<std::string>& disks, CheckFormat format, int jobs,
                       const CheckOptions& options, std::FILE* out, std::FILE* err, bool progress);

}  // namespace qvd
