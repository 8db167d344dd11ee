// What the fuzz targets of the disks share: every file of a disk, to a few
// folders down, read in two block sizes, which must give the same bytes or
// the same error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/disk/listed_disk.h"

namespace qvd::fuzz {

struct WalkRules {
  std::size_t small_block = 509;    // the second read's block
  std::size_t max_read = SIZE_MAX;  // bytes read of a file at most
  bool close_checked = false;       // a close that fails is a fault
  bool size_as_listed = false;      // a file read whole is as long as its entry says
  // A read that fails names the file in the disk's Damage(), the same the
  // second time.
  bool damage_named = false;
};

// Reads a file whole (to `rules.max_read`) in blocks of `block`: the error
// code and the bytes. A read that says it got more than it was asked is a fault.
inline int ReadAll(ListedDisk& disk, const std::string& name, std::size_t block,
                   const WalkRules& rules, std::string& bytes) {
  bytes.clear();
  int handle = 0;
  if (int code = disk.Open(name, handle); code != 0) return code;
  std::vector<uint8_t> buffer(block);
  int result = 0;
  while (bytes.size() < rules.max_read) {
    std::size_t got = 0;
    const std::size_t want = std::min(block, rules.max_read - bytes.size());
    result = disk.Read(handle, buffer.data(), want, got);
    if (result != 0 || got == 0) break;
    if (got > want) std::abort();
    bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  if (disk.Close(handle) != 0 && rules.close_checked) std::abort();
  return result;
}

inline void Walk(ListedDisk& disk, const std::string& folder, int depth, const WalkRules& rules) {
  std::vector<DiskEntry> entries;
  if (disk.List(folder, entries) != 0) return;
  for (const DiskEntry& e : entries) {
    const std::string name = folder.empty() ? e.name : folder + "\\" + e.name;
    if (e.folder) {
      if (depth < 3) Walk(disk, name, depth + 1, rules);
      continue;
    }
    std::string whole;
    std::string small;
    const int a = ReadAll(disk, name, 65536, rules, whole);
    const std::string damage = disk.Damage();
    const int b = ReadAll(disk, name, rules.small_block, rules, small);
    if (a != b || (a == 0 && whole != small)) std::abort();
    if (rules.damage_named && a == 100 &&
        (!damage.starts_with(name + ": ") || disk.Damage() != damage)) {
      std::abort();
    }
    if (rules.size_as_listed && a == 0 && whole.size() != e.size) std::abort();
  }
}

}  // namespace qvd::fuzz
