// A FAT12 or FAT16 floppy or superfloppy image, read in place and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/listed_disk.h"

namespace qvd {

// Where the parts of an image lie, from its boot sector or, on DOS 1.x disks
// that have no parameter block, from its size and media byte.
struct FatGeometry {
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t root_entries = 0;
  uint32_t sectors_per_fat = 0;
  uint64_t total_sectors = 0;
  uint8_t media = 0;
  bool has_bpb = false;   // false: a DOS 1.x disk known by its size
  int fat_bits = 0;       // 12 or 16
  uint32_t clusters = 0;  // data clusters, numbered from 2
  uint64_t fat_offset = 0;
  uint64_t root_offset = 0;
  uint64_t data_offset = 0;
  uint32_t cluster_bytes = 0;
};

// Reads the geometry of an image `image_size` bytes long from its first
// bytes in `bytes` (the boot sector and the first FAT's first bytes). False
// and a reason when they are not those of a FAT12 or FAT16 image.
bool ReadFatGeometry(ByteSource& bytes, uint64_t image_size, FatGeometry& geometry,
                     std::string& why);

// Whether `head` (the first bytes of something `size` bytes long) looks like
// a FAT12 or FAT16 image.
bool LooksLikeFatImage(const uint8_t* head, std::size_t head_size, uint64_t size);

class FatImage : public ListedDisk {
 public:
  // The image in `bytes`, or null and a reason.
  static std::unique_ptr<FatImage> Load(std::unique_ptr<ByteSource> bytes, std::string& error);

  int Open(std::string_view dos_name, int& handle) override;
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  int Close(int handle) override;
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override;

  const FatGeometry& geometry() const { return geometry_; }

 private:
  struct Entry {
    std::string name;  // NAME.EXT, spaces trimmed
    uint8_t attributes = 0;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
    uint32_t dos_time = 0;  // as the entry keeps it: date, then time
    bool folder() const { return (attributes & 0x10) != 0; }
  };
  struct File {
    bool open = false;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
    uint32_t position = 0;
    uint32_t cluster = 0;        // the cluster that holds `position`'s block
    uint32_t cluster_index = 0;  // its place in the chain
    bool failed = false;
    std::vector<bool> seen;  // clusters of the chain so far: a loop ends it
  };

  FatImage(std::unique_ptr<ByteSource> bytes, const FatGeometry& geometry)
      : bytes_(std::move(bytes)), geometry_(geometry) {}
  bool LoadFat();
  uint32_t NextCluster(uint32_t cluster) const;
  bool DataCluster(uint32_t cluster) const {
    return cluster >= 2 && cluster < geometry_.clusters + 2;
  }
  // The entries of the root (cluster 0) or of a sub-folder; false when the
  // folder cannot be read.
  bool ReadFolder(uint32_t first_cluster, std::vector<Entry>& entries);
  bool ReadFolderEntries(uint32_t first_cluster, std::vector<Entry>& entries);
  bool ReadFolderBytes(const uint8_t* bytes, std::size_t count, std::vector<Entry>& entries,
                       bool& ended);
  // Follows a DOS name: 0 and its entry, or 2, 3.
  int Find(const std::vector<std::string>& parts, Entry& found);
  bool Advance(File& file);

  std::unique_ptr<ByteSource> bytes_;
  FatGeometry geometry_;
  std::vector<uint8_t> fat_;
  std::vector<File> files_;
};

}  // namespace qvd
