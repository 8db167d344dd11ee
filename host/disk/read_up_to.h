// The first bytes of a file of a disk, read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/disk_source.h"

namespace qvd {

// Reads up to `limit` bytes of the file `name` of `disk` into `bytes`; false
// when it does not open or a read fails (`bytes` then holds what came before).
bool ReadUpTo(DiskSource& disk, const std::string& name, std::size_t limit,
              std::vector<uint8_t>& bytes);

}  // namespace qvd
