// The most memory the README viewer's line list may take: one rule for the
// menu and the checker (host/memory/memory_bounds.h applies it to the
// process's bounds).
#pragma once

#include <cstddef>
#include <optional>

namespace qvd {

// What bounds the memory of the process. Any of them may be unknown.
struct MemoryBounds {
  std::optional<std::size_t> address_space;  // RLIMIT_AS
  std::optional<std::size_t> data;           // RLIMIT_DATA
  std::optional<std::size_t> available;      // the system's MemAvailable
  std::optional<std::size_t> cgroup_room;    // memory.max less memory.current, the least of the
                                             // process's cgroup and those above it
};

// The line list never takes more than this, however much memory there is: a
// README that fills it is far beyond any a disk holds.
constexpr std::size_t ReadmeHeapCeiling = std::size_t{1} << 30;
// What it may take when nothing about the memory is known.
constexpr std::size_t ReadmeHeapUnknown = std::size_t{256} << 20;

// The rule: half of the smallest known bound, so that a large file is
// refused before the system starts to swap or the allocator fails, and at
// most ReadmeHeapCeiling.
std::size_t ReadmeHeapLimit(const MemoryBounds& bounds);

}  // namespace qvd
