// The README line list: loading a DOS text file into one node per line.
#pragma once

#include <cstddef>
#include <string_view>

#include "shell/program.h"

namespace qvd {

// Fills the list from the file. When the file cannot be opened it writes
// "IoError = " and the code at the console cursor and leaves the list empty.
void LoadLines(Program& p, std::string_view name);

// Releases every node of the viewing and forgets the links to them.
void ReleaseLines(Program& p);

// Bytes the line list may still take.
std::size_t FreeHeap(const Program& p);

}  // namespace qvd
