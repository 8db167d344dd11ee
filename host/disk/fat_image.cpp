// A FAT12 or FAT16 floppy or superfloppy image, read in place and never written.
#include "host/disk/fat_image.h"

#include <algorithm>
#include <array>
#include <set>

#include "common/io_errors.h"
#include "host/disk/dos_name.h"

namespace qvd {

namespace {

// Recognises a FAT12 or FAT16 image, keeps its first FAT in memory and serves files and folder
// lists from it. Load works out the geometry, reads the FAT and tries the root folder, and hands
// out an image only when all three succeed. A name goes through SplitDosName to Find, which walks
// from folder to folder; Open then keeps the file's place in a slot of files_, whose index is the
// handle. Folder and file reads both follow chains with NextCluster and mark the clusters they
// visit, so a looping chain ends as an error.
constexpr std::size_t MaxOpenFiles = 8;
// Bounds what a sub-folder's chain can make ReadFolderBytes collect. The root's entry count is a
// 16-bit number and stays below it.
constexpr std::size_t MaxFolderEntries = 65536;
constexpr uint8_t AttrVolume = 0x08;
constexpr uint8_t AttrLongName = 0x0F;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened before its shift, since a high byte of 80h or more shifted by 24 would
  // not fit a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Zero is refused as well, which matters because Layout divides by both numbers tested with this.
bool PowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool ValidMedia(uint8_t media) { return media == 0xF0 || media >= 0xF8; }

// DOS 1.x disks: no parameter block, the geometry follows from size and media byte.
struct OldDisk {
  uint64_t size;
  uint8_t media;
  uint32_t sectors_per_cluster;
  uint32_t root_entries;
  uint32_t sectors_per_fat;
};
constexpr std::array<OldDisk, 4> OldDisks{{
    {163840, 0xFE, 1, 64, 1},   // 160K, one side, 8 sectors a track
    {184320, 0xFC, 1, 64, 2},   // 180K, one side, 9 sectors
    {327680, 0xFF, 2, 112, 1},  // 320K, two sides, 8 sectors
    {368640, 0xFD, 2, 112, 2},  // 360K, two sides, 9 sectors
}};

// Fills in where the FATs, the root and the data lie; false when the numbers
// cannot describe a FAT12 or FAT16 disk.
bool Layout(FatGeometry& g, std::string& why) {
  // Rounded up to whole sectors: 224 entries take 7168 bytes, or 14 sectors of 512. With 1
  // reserved sector and two FATs of 9, the data of a 2880-sector disk starts at sector 33 and
  // leaves 2847 one-sector clusters.
  const uint64_t root_sectors =
      (static_cast<uint64_t>(g.root_entries) * 32 + g.bytes_per_sector - 1) / g.bytes_per_sector;
  const uint64_t data_start =
      g.reserved_sectors + static_cast<uint64_t>(g.fat_count) * g.sectors_per_fat + root_sectors;
  if (data_start >= g.total_sectors) {
    why = "its FATs and root folder fill the whole disk";
    return false;
  }
  const uint64_t clusters = (g.total_sectors - data_start) / g.sectors_per_cluster;
  if (clusters == 0) {
    why = "it has no data clusters";
    return false;
  }
  if (clusters >= 65525) {
    why = "it is a FAT32 disk";
    return false;
  }
  // The cluster count alone decides the width of a FAT entry: 4084 clusters make FAT12, 4085 make
  // FAT16. It must be the count from the disk's size, before the FAT's capacity cuts it down
  // below.
  g.fat_bits = clusters < 4085 ? 12 : 16;
  // Clusters that have no entry in the FAT cannot be reached.
  const uint64_t fat_entries =
      static_cast<uint64_t>(g.sectors_per_fat) * g.bytes_per_sector * 8 / g.fat_bits;
  // Entries 0 and 1 belong to no cluster, so three are the least that can describe one.
  if (fat_entries < 3) {
    why = "its FAT is too small";
    return false;
  }
  g.clusters = static_cast<uint32_t>(std::min(clusters, fat_entries - 2));
  g.cluster_bytes = g.bytes_per_sector * g.sectors_per_cluster;
  g.fat_offset = static_cast<uint64_t>(g.reserved_sectors) * g.bytes_per_sector;
  g.root_offset =
      g.fat_offset + static_cast<uint64_t>(g.fat_count) * g.sectors_per_fat * g.bytes_per_sector;
  g.data_offset = data_start * g.bytes_per_sector;
  return true;
}

// Expects a whole 512-byte sector in `s`. It starts from a blank geometry, and `why` is written
// only on failure.
bool ReadBpb(const uint8_t* s, FatGeometry& g, std::string& why) {
  g = FatGeometry{};
  g.has_bpb = true;
  g.bytes_per_sector = Le16(s + 11);
  g.sectors_per_cluster = s[13];
  g.reserved_sectors = Le16(s + 14);
  g.fat_count = s[16];
  g.root_entries = Le16(s + 17);
  // A 16-bit sector count of zero means that the count is in the 32-bit field.
  g.total_sectors = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
  g.media = s[21];
  g.sectors_per_fat = Le16(s + 22);
  const bool jump = s[0] == 0xE9 || s[0] == 0xEB;
  const bool signature = s[510] == 0x55 && s[511] == 0xAA;
  // Either sign of a boot sector is enough: the jump at its start or the signature at its end.
  if (!jump && !signature) {
    why = "no boot sector";
    return false;
  }
  if (g.bytes_per_sector < 512 || g.bytes_per_sector > 4096 || !PowerOfTwo(g.bytes_per_sector) ||
      !PowerOfTwo(g.sectors_per_cluster) || g.reserved_sectors == 0 || g.fat_count == 0 ||
      g.fat_count > 4 || g.total_sectors == 0 || !ValidMedia(g.media)) {
    why = "no valid BIOS parameter block";
    return false;
  }
  if (g.sectors_per_fat == 0 || g.root_entries == 0) {
    why = "it is a FAT32 disk";
    return false;
  }
  return Layout(g, why);
}

// Only an exact match of the image size counts. For 368640 bytes that gives 720 sectors, data from
// sector 12 and 354 clusters of two sectors. The media byte is checked afterwards by
// FatStartsRight.
bool ReadOldDisk(uint64_t size, FatGeometry& g) {
  for (const OldDisk& old : OldDisks) {
    if (old.size != size) continue;
    g = FatGeometry{};
    g.bytes_per_sector = 512;
    g.sectors_per_cluster = old.sectors_per_cluster;
    g.reserved_sectors = 1;
    g.fat_count = 2;
    g.root_entries = old.root_entries;
    g.sectors_per_fat = old.sectors_per_fat;
    g.total_sectors = size / 512;
    g.media = old.media;
    std::string unused;
    return Layout(g, unused);
  }
  return false;
}

// The first FAT starts with the media byte and two (FAT12) or three (FAT16) FFh.
bool FatStartsRight(ByteSource& bytes, const FatGeometry& g) {
  // Layout must have run before this, as fat_offset and fat_bits come from it.
  std::array<uint8_t, 3> head{};
  if (!ReadExactly(bytes, g.fat_offset, head.data(), head.size())) return false;
  return head[0] == g.media && head[1] == 0xFF && (g.fat_bits == 12 || head[2] == 0xFF);
}

// A byte DOS allows in a name or extension on the disk (spaces pad them).
bool ValidNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Compared as unsigned, so that bytes from 80h up, negative where char is signed, still count as
  // letters of a name.
  return b >= 0x20 && std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

// The 8.3 form DOS makes of a name it is asked for: upper case, the name cut
// to 8 characters and the extension to 3. Empty when it has two dots.
std::string ShortName(std::string_view part) {
  // "longfilename.text" becomes "LONGFILE.TEX" and "README." becomes "README".
  std::string upper = DosUpper(part);
  const std::size_t dot = upper.find('.');
  std::string name = upper.substr(0, std::min<std::size_t>(dot, 8));
  if (dot == std::string::npos) return name;
  std::string ext = upper.substr(dot + 1);
  if (ext.find('.') != std::string::npos) return {};
  ext.resize(std::min<std::size_t>(ext.size(), 3));
  return ext.empty() ? name : name + "." + ext;
}

}  // namespace

bool ReadFatGeometry(ByteSource& bytes, uint64_t image_size, FatGeometry& geometry,
                     std::string& why) {
  std::array<uint8_t, 512> sector0{};
  if (image_size < sector0.size() || !ReadExactly(bytes, 0, sector0.data(), sector0.size())) {
    why = "too short for a disk image";
    return false;
  }
  if (ReadBpb(sector0.data(), geometry, why) && FatStartsRight(bytes, geometry)) return true;
  // ReadBpb gives a reason whenever it fails, so an empty one here means the parameter block was
  // accepted but the FAT did not start as it should.
  const std::string bpb_why = why;
  if (ReadOldDisk(image_size, geometry) && FatStartsRight(bytes, geometry)) return true;
  why = bpb_why.empty() ? "no FAT" : bpb_why;
  return false;
}

// `head` has to reach past the boot sector into the FAT: 515 bytes when one sector of 512 is
// reserved. `size` is the full length, which the lookup of DOS 1.x disks goes by.
bool LooksLikeFatImage(const uint8_t* head, std::size_t head_size, uint64_t size) {
  MemoryBytes bytes(head, head_size);
  FatGeometry geometry;
  std::string why;
  return ReadFatGeometry(bytes, size, geometry, why);
}

std::unique_ptr<FatImage> FatImage::Load(std::unique_ptr<ByteSource> bytes, std::string& error) {
  FatGeometry geometry;
  const uint64_t size = bytes->Size();
  if (!ReadFatGeometry(*bytes, size, geometry, error)) return nullptr;
  // Only the part before the data must be complete. An image cut off later still loads, and reads
  // that need the lost clusters fail.
  if (geometry.data_offset > size) {
    error = "the image is cut short before its data";
    return nullptr;
  }
  std::unique_ptr<FatImage> image(new FatImage(std::move(bytes), geometry));
  if (!image->LoadFat()) {
    error = "its FAT cannot be read";
    return nullptr;
  }
  // Read only to prove that it can be; the entries are dropped, and later calls read their folders
  // afresh.
  std::vector<Entry> root;
  if (!image->ReadFolder(0, root)) {
    error = "its root folder cannot be read";
    return nullptr;
  }
  return image;
}

bool FatImage::LoadFat() {
  // Enough bytes for the entry of the last cluster and no more. With 2847 clusters of FAT12 this
  // is 2849 * 12 / 8 + 1 = 4274, and cluster 2848 uses bytes 4272 and 4273.
  const uint64_t needed =
      (static_cast<uint64_t>(geometry_.clusters) + 2) * geometry_.fat_bits / 8 + 1;
  const uint64_t fat_bytes =
      static_cast<uint64_t>(geometry_.sectors_per_fat) * geometry_.bytes_per_sector;
  fat_.assign(static_cast<std::size_t>(std::min(needed, fat_bytes)), 0);
  return ReadExactly(*bytes_, geometry_.fat_offset, fat_.data(), fat_.size());
}

// An entry outside the loaded FAT reads as 0, which is no data cluster, so the walks that use it
// stop with an error.
uint32_t FatImage::NextCluster(uint32_t cluster) const {
  if (geometry_.fat_bits == 16) {
    const std::size_t at = static_cast<std::size_t>(cluster) * 2;
    return at + 1 < fat_.size() ? Le16(fat_.data() + at) : 0;
  }
  // Two FAT12 entries share three bytes: cluster 2 has the low 12 bits of the pair at byte 3,
  // cluster 3 the high 12 bits of the pair at byte 4.
  const std::size_t at = static_cast<std::size_t>(cluster) * 3 / 2;
  if (at + 1 >= fat_.size()) return 0;
  const uint32_t pair = Le16(fat_.data() + at);
  return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
}

// Adds to `entries` without clearing it, so a folder can be read one cluster at a time. False
// means only that there are too many entries.
bool FatImage::ReadFolderBytes(const uint8_t* bytes, std::size_t count, std::vector<Entry>& entries,
                               bool& ended) {
  for (std::size_t at = 0; at + 32 <= count; at += 32) {
    const uint8_t* e = bytes + at;
    // A zero first byte ends the folder, whatever follows it in the block or the chain.
    if (e[0] == 0x00) {
      ended = true;
      return true;
    }
    if (entries.size() >= MaxFolderEntries) return false;
    const uint8_t attributes = e[11];
    if (e[0] == 0xE5 || (attributes & 0x3F) == AttrLongName || (attributes & AttrVolume) != 0) {
      continue;
    }
    std::string name(reinterpret_cast<const char*>(e), 8);
    std::string ext(reinterpret_cast<const char*>(e + 8), 3);
    // E5h in this place marks a deleted entry, so a name that really starts with it is stored with
    // 05h. The change back must come after the test for deleted entries.
    if (name[0] == 0x05) name[0] = static_cast<char>(0xE5);
    // A dot is not a valid byte here, so a sub-folder's links to itself and its parent are passed
    // over too.
    if (name[0] == ' ' || !std::all_of(name.begin(), name.end(), ValidNameByte) ||
        !std::all_of(ext.begin(), ext.end(), ValidNameByte)) {
      continue;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    if (name.empty() || name == "." || name == "..") continue;
    Entry entry;
    entry.name = ext.empty() ? name : name + "." + ext;
    entry.attributes = attributes;
    entry.first_cluster = Le16(e + 26);
    entry.size = Le32(e + 28);
    // The date goes in the high word, the same layout DosTime makes.
    entry.dos_time = static_cast<uint32_t>(Le16(e + 24)) << 16 | Le16(e + 22);
    entries.push_back(std::move(entry));
  }
  return true;
}

bool FatImage::ReadFolder(uint32_t first_cluster, std::vector<Entry>& entries) {
  if (!ReadFolderEntries(first_cluster, entries)) return false;
  // Of two entries of one name DOS finds the first.
  std::set<std::string> names;
  // Find and List both read folders through here, so they agree on which entry a repeated name
  // stands for.
  entries.erase(
      std::remove_if(entries.begin(), entries.end(),
                     [&](const Entry& e) { return !names.insert(DosUpper(e.name)).second; }),
      entries.end());
  return true;
}

bool FatImage::ReadFolderEntries(uint32_t first_cluster, std::vector<Entry>& entries) {
  entries.clear();
  bool ended = false;
  // The root lies in a fixed area before the data and has no chain in the FAT.
  if (first_cluster == 0) {
    std::vector<uint8_t> root(static_cast<std::size_t>(geometry_.root_entries) * 32);
    if (!ReadExactly(*bytes_, geometry_.root_offset, root.data(), root.size())) return false;
    return ReadFolderBytes(root.data(), root.size(), entries, ended);
  }
  std::vector<uint8_t> block(geometry_.cluster_bytes);
  std::vector<bool> seen(geometry_.clusters + 2);
  uint32_t cluster = first_cluster;
  while (!ended) {
    // The range test must come first, as it keeps the index into `seen` in bounds. A free, bad or
    // repeated cluster fails the whole folder.
    if (!DataCluster(cluster) || seen[cluster]) return false;
    seen[cluster] = true;
    const uint64_t at =
        geometry_.data_offset + static_cast<uint64_t>(cluster - 2) * geometry_.cluster_bytes;
    if (!ReadExactly(*bytes_, at, block.data(), block.size())) return false;
    if (!ReadFolderBytes(block.data(), block.size(), entries, ended)) return false;
    const uint32_t next = NextCluster(cluster);
    // Values from here up mark the end of a chain. An ended folder leaves the loop too, so a link
    // after its last entry is never followed.
    if (next >= (geometry_.fat_bits == 12 ? 0xFF8u : 0xFFF8u)) break;
    cluster = next;
  }
  return true;
}

int FatImage::Find(const std::vector<std::string>& parts, Entry& found) {
  uint32_t folder = 0;
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!ReadFolder(folder, entries)) return DosPathNotFound;
    const std::string wanted = ShortName(parts[i]);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return !wanted.empty() && SameDosName(e.name, wanted);
    });
    // A missing last part is a missing file, but a missing folder on the way is a missing path.
    if (it == entries.end()) return last ? DosFileNotFound : DosPathNotFound;
    if (last) {
      found = *it;
      return IoOk;
    }
    // A folder entry with first cluster 0 must stop here, because ReadFolder would take 0 for the
    // root.
    if (!it->folder() || !DataCluster(it->first_cluster)) return DosPathNotFound;
    folder = it->first_cluster;
  }
  return DosFileNotFound;
}

int FatImage::Open(std::string_view dos_name, int& handle) {
  std::vector<std::string> parts;
  if (int code = SplitDosName(dos_name, parts); code != IoOk) return code;
  Entry entry;
  if (int code = Find(parts, entry); code != IoOk) return code;
  if (entry.folder()) return DosAccessDenied;
  // The lowest closed slot is used again before the list grows, so open handles keep their index
  // and there are never more than MaxOpenFiles slots.
  auto free_slot =
      std::find_if(files_.begin(), files_.end(), [](const File& f) { return !f.open; });
  if (free_slot == files_.end()) {
    if (files_.size() >= MaxOpenFiles) return DosTooManyOpenFiles;
    free_slot = files_.insert(files_.end(), File{});
  }
  File file;
  file.open = true;
  file.first_cluster = entry.first_cluster;
  file.size = entry.size;
  file.cluster = entry.first_cluster;
  // A size the data area cannot hold is read as a failing file.
  file.failed = static_cast<uint64_t>(entry.size) >
                static_cast<uint64_t>(geometry_.clusters) * geometry_.cluster_bytes;
  file.seen.assign(geometry_.clusters + 2, false);
  // An empty file may have no first cluster. It still opens, and Read returns 0 bytes without
  // looking at the chain.
  if (DataCluster(file.cluster)) file.seen[file.cluster] = true;
  *free_slot = std::move(file);
  handle = static_cast<int>(free_slot - files_.begin());
  return IoOk;
}

// Moves one cluster along the chain. When the chain ends early or turns back on itself, it returns
// false and leaves the file where it was.
bool FatImage::Advance(File& file) {
  const uint32_t next = NextCluster(file.cluster);
  if (!DataCluster(next) || file.seen[next]) return false;
  file.seen[next] = true;
  file.cluster = next;
  ++file.cluster_index;
  return true;
}

// With clusters of 1024 bytes and a file of 1500, a request for 2000 copies 1024, moves on, copies
// 476 and reports 1500. At the end of the file it returns IoOk with `got` at 0.
int FatImage::Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[handle].open) {
    return RtFileNotOpen;
  }
  File& file = files_[handle];
  // A failure lasts until the handle is closed. `got` stays 0 even if earlier clusters of the same
  // call were already copied.
  if (file.failed) return RtDiskReadError;
  const uint32_t cluster_bytes = geometry_.cluster_bytes;
  std::size_t done = 0;
  while (done < want && file.position < file.size) {
    const uint32_t index = file.position / cluster_bytes;
    // One step is enough, since a pass never goes beyond the end of its cluster. Moving on only
    // when more bytes are wanted means that a file ending exactly on a cluster's edge needs no
    // further link.
    if (index != file.cluster_index && !Advance(file)) {
      file.failed = true;
      return RtDiskReadError;
    }
    if (!DataCluster(file.cluster)) {
      file.failed = true;
      return RtDiskReadError;
    }
    const uint32_t offset = file.position % cluster_bytes;
    const std::size_t count =
        std::min<std::size_t>({want - done, static_cast<std::size_t>(cluster_bytes - offset),
                               static_cast<std::size_t>(file.size - file.position)});
    const uint64_t at =
        geometry_.data_offset + static_cast<uint64_t>(file.cluster - 2) * cluster_bytes + offset;
    if (!ReadExactly(*bytes_, at, buffer + done, count)) {
      file.failed = true;
      return RtDiskReadError;
    }
    done += count;
    file.position += static_cast<uint32_t>(count);
  }
  got = done;
  return IoOk;
}

int FatImage::Close(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[handle].open) {
    return RtFileNotOpen;
  }
  // The slot is emptied, not removed, because removing it would shift the handles after it.
  files_[handle] = File{};
  return IoOk;
}

int FatImage::List(std::string_view dos_folder, std::vector<DiskEntry>& out) {
  out.clear();
  uint32_t folder = 0;
  std::vector<std::string> parts;
  // The root needs its own test, as SplitDosName returns an error for a name with no parts.
  if (!IsDosRoot(dos_folder)) {
    if (SplitDosName(dos_folder, parts) != IoOk) return DosPathNotFound;
  }
  if (!parts.empty()) {
    Entry entry;
    // Whatever the reason, a folder that cannot be reached is reported as a missing path, and
    // `out` stays empty.
    if (Find(parts, entry) != IoOk || !entry.folder() || !DataCluster(entry.first_cluster)) {
      return DosPathNotFound;
    }
    folder = entry.first_cluster;
  }
  std::vector<Entry> entries;
  if (!ReadFolder(folder, entries)) return DosPathNotFound;
  for (const Entry& e : entries) out.push_back({e.name, e.folder(), e.size, e.dos_time});
  return IoOk;
}

}  // namespace qvd
