// A disk that another owns, lent for a while: calls go through to it. For a
// view of one disk that must also be handed on as a disk of its own (the
// machine's, a folder of it), while its owner keeps it.
#pragma once

#include "host/disk/listed_disk.h"

namespace qvd {

class BorrowedDisk final : public ListedDisk {
 public:
  explicit BorrowedDisk(ListedDisk& disk) : disk_(disk) {}

  int Open(std::string_view dos_name, int& handle) override { return disk_.Open(dos_name, handle); }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return disk_.Read(handle, buffer, want, got);
  }
  int Close(int handle) override { return disk_.Close(handle); }
  std::string Damage() const override { return disk_.Damage(); }
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override {
    return disk_.List(dos_folder, entries);
  }

 private:
  ListedDisk& disk_;
};

}  // namespace qvd
