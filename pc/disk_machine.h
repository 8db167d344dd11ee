// The machines whose DOS file calls a DiskSource serves (a folder, an
// archive, an image): the terminal machine and the check machine.
#pragma once

#include <memory>
#include <utility>

#include "pc/disk_source.h"
#include "pc/machine.h"

namespace qvd {

class DiskMachine : public Machine {
 public:
  explicit DiskMachine(std::unique_ptr<DiskSource> disk) : disk_(std::move(disk)) {}

  int DosOpen(std::string_view dos_name, int& handle) override {
    return disk_->Open(dos_name, handle);
  }
  int DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return disk_->Read(handle, buffer, want, got);
  }
  int DosClose(int handle) override { return disk_->Close(handle); }

 protected:
  DiskSource& disk() { return *disk_; }

 private:
  std::unique_ptr<DiskSource> disk_;
};

}  // namespace qvd
