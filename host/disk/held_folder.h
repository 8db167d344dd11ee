// A folder held by its descriptor while it is walked: each folder below it is
// opened beneath the one before it (never by its path again), so a folder
// swapped for a link behind the walk's back is refused instead of followed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvd {

// One name in a held folder, as fstatat saw it without following links.
struct HeldEntry {
  enum class Type { Folder, File, Link, Other };
  std::string name;
  Type type = Type::Other;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // The folder a user named (links on the way to it followed, as a shell
  // would). Fails with errno's value in `error` (ENOTDIR for a file).
  static HeldFolder OpenRoot(const std::string& path, int& error);

  bool Open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The folder `name` inside this one, never through a link: a link, or a
  // name that is no folder, fails (ELOOP or ENOTDIR in `error`).
  HeldFolder OpenFolder(std::string_view name, int& error) const;

  // The entries of the folder, "." and ".." left out, in the order the file
  // system gives them. False with errno's value in `error` when it cannot be
  // read.
  bool List(std::vector<HeldEntry>& entries, int& error) const;

  // Opens the regular file `name` inside this folder for reading, never
  // through a link; a folder, FIFO, socket or device fails (EACCES), as does
  // a name swapped between the look and the open. Returns the descriptor
  // (close-on-exec), or -1 and `error`.
  int OpenFile(std::string_view name, int& error) const;

 private:
  explicit HeldFolder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace qvd
