// A folder of the host as a DOS disk: names are matched as DOS matches them.
#pragma once

#include <filesystem>
#include <set>
#include <string_view>

#include "host/disk/beneath.h"
#include "pc/disk_source.h"

namespace qvd {

// Finds the file a DOS name means inside `dir`: letters match without regard
// to case (an exact match wins), and "\" as well as "/" separates folders.
// Every part is looked for beneath `dir` only: a folder link on the way that
// leads out of it is refused. Returns 0 and the path, or the DOS error
// number: 2 when the file does not exist, 3 when a folder on the way does
// not, 5 when one on the way leads out of `dir`.
int DosResolve(const std::filesystem::path& dir, std::string_view dos_name,
               std::filesystem::path& found, Beneath way = Beneath::Kernel);

// The folder that is the disk's root, as for archives and images: `folder`
// itself when DISKID.QVD is there, else its only top-level folder when
// DISKID.QVD is in that one, else `folder`.
std::filesystem::path FolderDiskRoot(const std::filesystem::path& folder);

// The files of one folder, read through descriptors of the host. Open gives
// the DOS error numbers 2, 3, 4 (too many open files) and 5 (access denied,
// or not a regular file: a folder, FIFO, socket or device, or a link that
// leads out of the folder), and never waits; a failing read or close gives
// 100. A link that stays inside the folder is followed.
class FolderSource final : public DiskSource {
 public:
  explicit FolderSource(std::filesystem::path dir, Beneath way = Beneath::Kernel)
      : dir_(std::move(dir)), way_(way) {}
  ~FolderSource() override;
  FolderSource(const FolderSource&) = delete;
  FolderSource& operator=(const FolderSource&) = delete;

  int Open(std::string_view dos_name, int& handle) override;
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  int Close(int handle) override;

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  Beneath way_;
  std::set<int> open_;  // the descriptors handed out and not yet closed
};

}  // namespace qvd
