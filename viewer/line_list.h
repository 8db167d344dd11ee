// The README line list: loading a DOS text file into one node per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/display.h"
#include "viewer/viewer_state.h"

namespace qvd {

// Fills the list from the file. When the file cannot be opened it writes
// "IoError = " and the code at the console cursor and leaves the list empty.
//
// ESC stops a load at once (LoadStopped). Once the load has run for
// ProgressAfterMs on the machine's clock, `progress` is told, block by
// block, how far it has come.
using LoadProgress = std::function<void(int64_t lines, uint64_t bytes_read)>;
constexpr long ProgressAfterMs = 500;
void LoadLines(Display& p, ViewerState& v, std::string_view name,
               const LoadProgress& progress = nullptr);

// Releases every node of the viewing and forgets the links to them.
void ReleaseLines(ViewerState& v);

// Bytes the line list may still take.
inline std::size_t FreeHeap(const ViewerState& v) { return v.Lines.Room(); }

}  // namespace qvd
