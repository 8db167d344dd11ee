// The memory bounds of this process, read from the system, and the README
// heap's rule (common/readme_heap.h) applied to them.
#pragma once

#include <cstddef>
#include <string>

#include "common/readme_heap.h"

namespace qvd {

// The bounds of this process: its limits, and the figures the system gives
// under `proc` (meminfo, self/cgroup, self/mountinfo) and in the cgroup
// folders that self/mountinfo names. Tests point `proc` at folders of their
// own.
MemoryBounds QueryMemoryBounds(const std::string& proc = "/proc");

// The rule applied to this process's bounds: what the menu and --check use.
inline std::size_t ReadmeHeapLimit() { return ReadmeHeapLimit(QueryMemoryBounds()); }

}  // namespace qvd
