// A disk read through something that must live as long as the disk (the
// open file it was found in, the bytes it is held in): calls go through to
// the disk, which goes first.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "host/disk/listed_disk.h"

namespace qvd {

template <typename Kept>
class KeptDisk final : public ListedDisk {
 public:
  KeptDisk(std::unique_ptr<Kept> kept, std::unique_ptr<ListedDisk> disk)
      : kept_(std::move(kept)), disk_(std::move(disk)) {}
  ~KeptDisk() override { disk_.reset(); }
  KeptDisk(const KeptDisk&) = delete;
  KeptDisk& operator=(const KeptDisk&) = delete;

  int Open(std::string_view dos_name, int& handle) override {
    return disk_->Open(dos_name, handle);
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return disk_->Read(handle, buffer, want, got);
  }
  int Close(int handle) override { return disk_->Close(handle); }
  std::string Damage() const override { return disk_->Damage(); }
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override {
    return disk_->List(dos_folder, entries);
  }

 private:
  std::unique_ptr<Kept> kept_;
  std::unique_ptr<ListedDisk> disk_;
};

}  // namespace qvd
