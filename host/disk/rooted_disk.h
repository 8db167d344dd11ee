// A disk whose root is one of the folders of another: names cannot leave it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk/listed_disk.h"

namespace qvd {

class RootedDisk : public ListedDisk {
 public:
  RootedDisk(std::unique_ptr<ListedDisk> whole, std::string folder)
      : whole_(std::move(whole)), folder_(std::move(folder)) {}

  int Open(std::string_view dos_name, int& handle) override;
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return whole_->Read(handle, buffer, want, got);
  }
  int Close(int handle) override { return whole_->Close(handle); }
  std::string Damage() const override { return whole_->Damage(); }
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override;

 private:
  std::unique_ptr<ListedDisk> whole_;
  std::string folder_;
};

}  // namespace qvd
