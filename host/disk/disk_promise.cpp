// What promises a disk, by name, first bytes, or DISKID.QVD in a folder.
#include "host/disk/disk_promise.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/dos_name.h"
#include "host/disk/fat_image.h"

namespace qvd {

// Tallies the disks in an archive from its folder listings: CountDisks starts Count, which adds
// one for a file whose ending DiskLikeName knows or a folder where HoldsDiskId finds DISKID.QVD.
// The whole recursion shares one running count, so it can stop early. LooksLikeDisk stands apart
// and judges bytes its caller has already read. Endings are compared in lower case, so
// TIDES.TAR.GZ matches but NOTES.GZ does not.
bool DiskLikeName(std::string_view name) {
  static constexpr std::string_view Endings[] = {
      ".zip",     ".lzh", ".lha",    ".7z",  ".cab", ".rar", ".tar", ".tgz", ".tar.gz", ".tbz2",
      ".tar.bz2", ".txz", ".tar.xz", ".iso", ".img", ".ima", ".vfd", ".dsk", ".flp"};
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(Endings), std::end(Endings),
                     [&](std::string_view e) { return lower.ends_with(e); });
}

bool LooksLikeDisk(const uint8_t* head, std::size_t count, uint64_t size) {
  // A head too short for a mark is a plain mismatch, never a read past its end: CD001 at 32769
  // needs at least 32774 bytes.
  auto at = [&](std::size_t offset, std::string_view magic) {
    return count >= offset + magic.size() &&
           std::memcmp(head + offset, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  return at(0, "PK\x03\x04"sv) || at(0, "7z\xBC\xAF\x27\x1C"sv) || at(0, "Rar!"sv) ||
         at(0, "MSCF"sv) || at(2, "-lh"sv) || at(257, "ustar"sv) || at(0, "\x1F\x8B"sv) ||
         at(0, "BZh"sv) ||
         at(0,
            "\xFD"
            "7zXZ"sv) ||
         at(32769, "CD001"sv) || LooksLikeFatImage(head, count, size);
}

bool HoldsDiskId(ListedDisk& disk, std::string_view folder) {
  std::vector<DiskEntry> entries;
  // A folder that cannot be listed counts as one without DISKID.QVD.
  if (disk.List(folder, entries) != IoOk) return false;
  return std::any_of(entries.begin(), entries.end(), [](const DiskEntry& e) {
    return !e.folder && SameDosName(e.name, "DISKID.QVD");
  });
}

namespace {

void Count(ListedDisk& archive, const std::string& folder, int depth, int max_depth, int enough,
           int& count) {
  std::vector<DiskEntry> entries;
  if (archive.List(folder, entries) != IoOk) return;
  for (const DiskEntry& e : entries) {
    // Tested before each entry, and an entry adds at most one itself, so the count stops exactly
    // at `enough`, in outer folders too.
    if (count >= enough) return;
    if (!e.folder) {
      count += DiskLikeName(e.name) ? 1 : 0;
      continue;
    }
    const std::string name = folder.empty() ? e.name : folder + "\\" + e.name;
    // Tested even at the last depth: with `max_depth` 1, a subfolder can count as a disk, but its
    // files are not looked at.
    if (HoldsDiskId(archive, name)) {
      ++count;
    } else if (depth < max_depth) {
      Count(archive, name, depth + 1, max_depth, enough, count);
    }
  }
}

}  // namespace

int CountDisks(ListedDisk& archive, std::string_view folder, int max_depth, int enough) {
  int count = 0;
  Count(archive, std::string(folder), 1, max_depth, enough, count);
  return count;
}

}  // namespace qvd
