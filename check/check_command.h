// qvdmenu --check: checks each disk named and writes one report per disk.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "check/disk_check.h"
#include "common/exit_codes.h"

namespace qvd {

enum class CheckFormat { Plain, Json };

// Exit statuses of a check.
constexpr int CheckClean = ExitOk;             // no disk has an error
constexpr int CheckFoundErrors = ExitFailure;  // some disk has an error
constexpr int CheckNoInput = ExitNoInput;      // some disk could not be opened

// Checks the disks in order (the current folder when none is named), writing
// each report to `out` as soon as it is done. Returns the exit status.
int RunCheck(const std::vector<std::string>& disks, CheckFormat format, std::FILE* out,
             const CheckOptions& options = {});

}  // namespace qvd
