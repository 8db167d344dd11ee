// Disks inside an archive of disks, each read into anonymous memory.
#include "host/collection/disk_in_archive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/descriptor.h"
#include "host/disk/disk_promise.h"
#include "host/disk/dos_name.h"
#include "host/disk/kept_disk.h"
#include "host/disk/read_up_to.h"

namespace qvd {

// The reason in OpenDisk's line, without the path it names.
std::string WithoutPath(const std::string& error, const std::string& path) {
  const std::string prefix = path + ": ";
  return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

namespace {

// Anonymous memory files given back by the disks read from them, kept with
// their pages for the next disk: a new one made, filled and closed for each
// disk of an ISO costs more than the scan of a folder's disk.
class MemoryFiles {
 public:
  int Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        const int fd = free_.back();
        free_.pop_back();
        return fd;
      }
    }
    return ::memfd_create("qvdmenu-disk", MFD_CLOEXEC);
  }
  // Kept only when small (a floppy's size at most), so that what is held
  // between disks stays a few MiB.
  void Give(int fd, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < MaxFree && size <= MaxKept) {
      free_.push_back(fd);
    } else {
      ::close(fd);
    }
  }

 private:
  static constexpr std::size_t MaxFree = 4;
  static constexpr std::size_t MaxKept = 3u << 20;
  std::mutex mutex_;
  std::vector<int> free_;
};

MemoryFiles& Pool() {
  static auto* pool = new MemoryFiles();  // never destroyed: disks may outlive statics
  return *pool;
}

// Bytes in anonymous memory, opened by name through /proc/self/fd; the
// memory goes back to the pool with it once the disk read from it is gone.
class HeldBytes {
 public:
  explicit HeldBytes(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    fd_ = Pool().Take();
    if (fd_ < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done < bytes.size() || ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldBytes() {
    if (fd_ >= 0) Pool().Give(fd_, size_);
  }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::string path() const { return FdPath(fd_); }

 private:
  int fd_ = -1;
  std::size_t size_;
};

}  // namespace

// Opens a file of an archive as a disk; null and a short reason, which is
// empty when the file is no disk at all.
std::unique_ptr<ListedDisk> OpenEntryDisk(ListedDisk& archive, const std::string& name,
                                          uint64_t size, const ArchiveModuleGetter& module,
                                          std::string& reason, DiskKind& kind, bool* holds_disks) {
  reason.clear();
  kind = DiskKind::None;
  if (size > MaxDiskInArchive) {
    if (DiskLikeName(name)) reason = "larger than 16M: not read inside an archive";
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!DiskLikeName(name)) {
    if (!ReadUpTo(archive, name, PromiseHeadBytes, bytes) ||
        !LooksLikeDisk(bytes.data(), bytes.size(), size))
      return nullptr;
  }
  if (!ReadUpTo(archive, name, MaxDiskInArchive, bytes)) {
    const std::string damage = archive.Damage();
    reason = damage.empty() ? "cannot be read inside the archive" : DamagedArchive(damage);
    return nullptr;
  }
  auto held = std::make_unique<HeldBytes>(bytes);
  bytes = {};
  if (!held->ok()) {
    reason = std::string("cannot be held in memory: ") + std::strerror(errno);
    return nullptr;
  }
  OpenedDisk opened = OpenDisk(held->path(), module);
  kind = opened.kind;
  if (holds_disks != nullptr) *holds_disks = opened.holds_disks;
  std::unique_ptr<ListedDisk> disk = std::move(opened.disk);
  if (!disk) {
    const std::string why = WithoutPath(opened.error, held->path());
    if (why != NotADisk || DiskLikeName(name)) reason = why;
    return nullptr;
  }
  // The bytes live as long as the disk read from them.
  return std::make_unique<KeptDisk<HeldBytes>>(std::move(held), std::move(disk));
}

// The size an archive states for one of its files; 0 when it has none such.
uint64_t EntrySize(ListedDisk& archive, const std::string& name) {
  const std::size_t cut = name.rfind('\\');
  std::vector<DiskEntry> entries;
  if (archive.List(cut == std::string::npos ? "" : name.substr(0, cut), entries) != IoOk) return 0;
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  for (const DiskEntry& e : entries) {
    if (!e.folder && SameDosName(e.name, last)) return e.size;
  }
  return 0;
}

}  // namespace qvd
