// Fuzz target: archives of any bytes listed and every entry read in two block sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/disk/module/archive_source.h"

namespace {

constexpr std::size_t MaxRead = 4 << 20;  // enough to see a bomb stop being read

int ReadAll(qvd::ArchiveSource& source, const std::string& name, std::size_t block,
            std::string& bytes) {
  bytes.clear();
  int handle = 0;
  if (int code = source.Open(name, handle); code != 0) return code;
  std::vector<uint8_t> buffer(block);
  int result = 0;
  while (bytes.size() < MaxRead) {
    std::size_t got = 0;
    const std::size_t want = std::min(block, MaxRead - bytes.size());
    result = source.Read(handle, buffer.data(), want, got);
    if (result != 0 || got == 0) break;
    if (got > want) std::abort();
    bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  if (source.Close(handle) != 0) std::abort();
  return result;
}

void Walk(qvd::ArchiveSource& source, const std::string& folder, int depth) {
  std::vector<qvd::DiskEntry> entries;
  if (source.List(folder, entries) != 0) return;
  for (const qvd::DiskEntry& e : entries) {
    const std::string name = folder.empty() ? e.name : folder + "\\" + e.name;
    if (e.folder) {
      if (depth < 3) Walk(source, name, depth + 1);
      continue;
    }
    std::string whole;
    std::string small;
    const int a = ReadAll(source, name, 65536, whole);
    const std::string damage = source.Damage();
    const int b = ReadAll(source, name, 777, small);
    if (a != b || (a == 0 && whole != small)) std::abort();
    // A read that fails names the file, and says the same the second time.
    if (a == 100 && (!damage.starts_with(name + ": ") || source.Damage() != damage)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  auto source = qvd::ArchiveSource::OpenMemory(data, size, error);
  if (!source) {
    if (error.empty()) std::abort();
    return 0;
  }
  Walk(*source, "", 0);
  return 0;
}
