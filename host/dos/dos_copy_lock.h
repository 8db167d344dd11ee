// The lock that keeps the copies of runs going on at once apart from the
// removal of those a killed run left half-made.
#pragma once

#include <filesystem>
#include <string_view>

namespace qvd {

// Whether `name` is a copy's while it is made: NAME-HASH.new-XXXXXX, HASH
// 16 hex digits (a kept folder's own name ends in them, a disk named
// "x.new-y" included).
bool HalfMadeName(std::string_view name);

// The lock (on the data folder) every run holds shared while it copies into
// it: one that gets it alone knows that no copy is in progress, and that
// every NAME-HASH.new-XXXXXX there is a killed run's, half-made; it removes
// them.
class CopyLock {
 public:
  explicit CopyLock(const std::filesystem::path& data_folder);
  ~CopyLock();
  CopyLock(const CopyLock&) = delete;
  CopyLock& operator=(const CopyLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qvd
