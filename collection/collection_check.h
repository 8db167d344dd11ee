// qvdmenu --check over collections: each DISK named that is no disk but
// holds disks is checked disk by disk, in list order, several at a time.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "check/check_command.h"

namespace qvd {

// The processors this process may run on.
int ProcessorCount();

// Checks the disks named (the current folder, not scanned, when none is),
// with `jobs` disks checked at a time; each report is written to `out` in
// list order as soon as it and those before it are done. With `progress`
// a line on `err` counts the disks checked. Returns the exit status of the
// worst: 66 when a disk could not be opened, else 1 when one has an error.
int RunCollectionCheck(const std::vector<std::string>& disks, CheckFormat format, int jobs,
                       const CheckOptions& options, std::FILE* out, std::FILE* err, bool progress);

}  // namespace qvd
