// The README line list: loading a DOS text file into one node per line.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/display.h"
#include "viewer/viewer_state.h"

namespace qvd {

// Fills the list from the file. When the file cannot be opened it writes
// "IoError = " and the code at the console cursor and leaves the list empty.
void LoadLines(Display& p, ViewerState& v, std::string_view name);

// Releases every node of the viewing and forgets the links to them.
void ReleaseLines(ViewerState& v);

// Bytes the line list may still take.
inline std::size_t FreeHeap(const ViewerState& v) { return v.Lines.Room(); }

}  // namespace qvd
