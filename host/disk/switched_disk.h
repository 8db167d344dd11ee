// The disk the DOS file calls read, changed while the program runs: the
// collection browser puts the disk it opens here.
#pragma once

#include <memory>
#include <string>

#include "pc/disk_source.h"

namespace qvd {

class SwitchedDisk final : public DiskSource {
 public:
  void Use(std::unique_ptr<DiskSource> disk) { disk_ = std::move(disk); }

  int Open(std::string_view dos_name, int& handle) override {
    if (!disk_) return 2;  // no disk yet: no file
    return disk_->Open(dos_name, handle);
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    if (!disk_) return 100;
    return disk_->Read(handle, buffer, want, got);
  }
  int Close(int handle) override {
    if (!disk_) return 100;
    return disk_->Close(handle);
  }
  std::string Damage() const override { return disk_ ? disk_->Damage() : std::string(); }

 private:
  std::unique_ptr<DiskSource> disk_;
};

}  // namespace qvd
