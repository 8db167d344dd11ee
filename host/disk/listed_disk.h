// A disk source that can also say what its folders hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/disk_source.h"

namespace qvd {

// One name in a folder of a disk.
struct DiskEntry {
  std::string name;     // as the disk spells it
  bool folder = false;  // a folder; otherwise a file (or something that is not one)
  uint64_t size = 0;    // bytes of a file, as the disk states it
  // When it was last written, as DOS keeps it: the date in the high 16 bits
  // and the time in the low (dos_time.h); 0 when the disk states none.
  uint32_t dos_time = 0;
};

// The archive and the image: besides open, read and close, they list a folder.
class ListedDisk : public DiskSource {
 public:
  // The entries of a folder given by DOS name (empty or "\" for the root):
  // 0 and the entries, or 3 when there is no such folder.
  virtual int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) = 0;
};

}  // namespace qvd
