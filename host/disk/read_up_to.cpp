// The first bytes of a file of a disk, read whole.
#include "host/disk/read_up_to.h"

#include <algorithm>

#include "common/io_errors.h"

namespace qvd {

// The bytes grow by what is read, through a block on the stack: a buffer
// made ready for more would be zero-filled (and, when large, mapped anew)
// for each file however small.
bool ReadUpTo(DiskSource& disk, const std::string& name, std::size_t limit,
              std::vector<uint8_t>& bytes) {
  bytes.clear();
  int handle = 0;
  if (disk.Open(name, handle) != IoOk) return false;
  bool ok = true;
  uint8_t block[64 * 1024];
  while (bytes.size() < limit) {
    const std::size_t want = std::min(sizeof block, limit - bytes.size());
    std::size_t got = 0;
    if (disk.Read(handle, block, want, got) != IoOk) ok = false;
    if (!ok || got == 0) break;
    bytes.insert(bytes.end(), block, block + got);
  }
  disk.Close(handle);
  return ok;
}

}  // namespace qvd
