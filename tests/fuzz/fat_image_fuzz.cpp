// Fuzz target: FAT images of any bytes, every file read in two block sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "disk_walk.h"
#include "host/disk/fat_image.h"

namespace {

// However it is read, a file gives the same bytes or the same error, and
// never more than its size.
const qvd::fuzz::WalkRules Rules{.small_block = 509, .size_as_listed = true};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  auto image = qvd::FatImage::Load(std::make_unique<qvd::MemoryBytes>(data, size), error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  qvd::fuzz::Walk(*image, "", 0, Rules);
  return 0;
}
