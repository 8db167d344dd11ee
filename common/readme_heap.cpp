// The README heap's limit: the one rule on the process's memory bounds.
#include "common/readme_heap.h"

#include <algorithm>

namespace qvd {

std::size_t ReadmeHeapLimit(const MemoryBounds& bounds) {
  std::optional<std::size_t> smallest;
  for (const auto& bound :
       {bounds.address_space, bounds.data, bounds.available, bounds.cgroup_room}) {
    if (bound && (!smallest || *bound < *smallest)) smallest = bound;
  }
  return std::min(smallest ? *smallest / 2 : ReadmeHeapUnknown, ReadmeHeapCeiling);
}

}  // namespace qvd
