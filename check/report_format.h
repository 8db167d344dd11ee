// The checker's two outputs of a disk report: a readable block, and one line
// of JSON for scripts. Texts of the disk (code page 437) come out as UTF-8.
#pragma once

#include <string>

#include "check/disk_report.h"

namespace qvd {

// The block: a head line with the counts, what the menu holds, then one line
// per finding. Ends with a line end.
std::string FormatText(const DiskReport& report);

// One JSON object on one line, with its line end.
std::string FormatJson(const DiskReport& report);

}  // namespace qvd
