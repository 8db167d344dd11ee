// Fuzz target: archives of any bytes listed and every entry read in two block sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "disk_walk.h"
#include "host/disk/module/archive_source.h"

namespace {

// Enough to see a bomb stop being read.
const qvd::fuzz::WalkRules Rules{
    .small_block = 777, .max_read = 4 << 20, .close_checked = true, .damage_named = true};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  auto source = qvd::ArchiveSource::OpenMemory(data, size, error);
  if (!source) {
    if (error.empty()) std::abort();
    return 0;
  }
  qvd::fuzz::Walk(*source, "", 0, Rules);
  return 0;
}
