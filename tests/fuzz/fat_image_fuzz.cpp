// Fuzz target: FAT images of any bytes, every file read in two block sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/disk/fat_image.h"

namespace {

// Reads a whole file; the error code and the bytes.
int ReadAll(qvd::FatImage& image, const std::string& name, std::size_t block, std::string& bytes) {
  bytes.clear();
  int handle = 0;
  if (int code = image.Open(name, handle); code != 0) return code;
  std::vector<uint8_t> buffer(block);
  int result = 0;
  while (true) {
    std::size_t got = 0;
    result = image.Read(handle, buffer.data(), block, got);
    if (result != 0 || got == 0) break;
    if (got > block) std::abort();
    bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  image.Close(handle);
  return result;
}

void Walk(qvd::FatImage& image, const std::string& folder, int depth) {
  std::vector<qvd::DiskEntry> entries;
  if (image.List(folder, entries) != 0) return;
  for (const qvd::DiskEntry& e : entries) {
    const std::string name = folder.empty() ? e.name : folder + "\\" + e.name;
    if (e.folder) {
      if (depth < 3) Walk(image, name, depth + 1);
      continue;
    }
    std::string whole;
    std::string small;
    const int a = ReadAll(image, name, 65536, whole);
    const int b = ReadAll(image, name, 509, small);
    // However it is read, a file gives the same bytes or the same error, and
    // never more than its size.
    if (a != b || (a == 0 && whole != small)) std::abort();
    if (a == 0 && whole.size() != e.size) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  auto image = qvd::FatImage::Load(
      std::make_unique<qvd::MemoryBytes>(std::vector<uint8_t>(data, data + size)), error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  Walk(*image, "", 0);
  return 0;
}
