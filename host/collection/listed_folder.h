// A folder disk that also lists its folders, as archives and images do, so
// that its files can be shown and walked; every name stays beneath the folder.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "host/disk/folder_source.h"
#include "host/disk/held_folder.h"
#include "host/disk/listed_disk.h"

namespace qvd {

class ListedFolder final : public ListedDisk {
 public:
  explicit ListedFolder(std::filesystem::path dir) : files_(std::move(dir)) {}
  // The folder held by its descriptor, read through it as long as the disk
  // lives: what it was opened as, whatever is put at its path since.
  explicit ListedFolder(HeldFolder held);

  int Open(std::string_view dos_name, int& handle) override {
    return files_.Open(dos_name, handle);
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return files_.Read(handle, buffer, want, got);
  }
  int Close(int handle) override { return files_.Close(handle); }
  // The folder's entries: files and folders that lie beneath the disk's
  // folder (a link that leads out of it is left out, as are FIFOs, sockets
  // and devices); 3 when there is no such folder.
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override;

 private:
  HeldFolder held_;  // the folder held, when it was opened so
  FolderSource files_;
};

}  // namespace qvd
