// One disk read by several threads: each reads through a LockedDisk of its
// own, whose calls go to the disk one at a time, and which keeps the damage
// its own failed read named (the disk itself names its last failed read,
// which may be another thread's).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "host/disk/listed_disk.h"

namespace qvd {

struct SharedDisk {
  explicit SharedDisk(std::unique_ptr<ListedDisk> d) : disk(std::move(d)) {}
  std::mutex mutex;
  std::unique_ptr<ListedDisk> disk;
};

class LockedDisk final : public ListedDisk {
 public:
  explicit LockedDisk(std::shared_ptr<SharedDisk> shared) : shared_(std::move(shared)) {}

  int Open(std::string_view dos_name, int& handle) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->disk->Open(dos_name, handle);
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const int code = shared_->disk->Read(handle, buffer, want, got);
    if (code != 0) damage_ = shared_->disk->Damage();
    return code;
  }
  int Close(int handle) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->disk->Close(handle);
  }
  std::string Damage() const override { return damage_; }
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->disk->List(dos_folder, entries);
  }

 private:
  std::shared_ptr<SharedDisk> shared_;
  std::string damage_;
};

}  // namespace qvd
