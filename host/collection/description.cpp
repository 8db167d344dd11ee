// Reading a disk's description and finding its programs.
#include "host/collection/description.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/io_errors.h"
#include "host/collection/description_text.h"
#include "host/collection/disk_in_archive.h"
#include "host/disk/dos_name.h"
#include "host/disk/folder_source.h"

namespace qvd {

namespace {

// The root is depth 0, so a folder eight levels down is still listed and one nine levels down is
// not.
constexpr int MaxWalkDepth = 8;
constexpr std::size_t MaxWalkFolders = 4096;

Description FromFile(DiskSource& disk, const char* name) {
  std::string bytes;
  const int code = ReadDiskFile(disk, name, MaxDescriptionBytes, bytes);
  // The damage goes up with no lines, so ReadOwnDescription can tell a damaged file from one that
  // is simply not there.
  if (code == RtDiskReadError) return {{}, {}, disk.Damage()};
  if (code != IoOk) return {};
  Description d{DescriptionLines(bytes), name, {}};
  // A file whose text leaves no lines counts as none, and `from` has to be empty then.
  if (d.lines.empty()) d.from.clear();
  return d;
}

struct ProgramWalk {
  ListedDisk& disk;
  std::vector<std::string>& found;
  std::size_t folders = 0;

  void Walk(const std::string& folder, int depth) {
    // Depth is tested first, so a folder that is too deep does not use up the folder count, while
    // one that fails to list does.
    if (depth > MaxWalkDepth || ++folders > MaxWalkFolders) return;
    std::vector<DiskEntry> entries;
    if (disk.List(folder, entries) != IoOk) return;
    // Subfolders wait until the whole folder has been read, so its own programs take their places
    // in the limited list before those beneath it.
    std::vector<std::string> below;
    for (const DiskEntry& e : entries) {
      const std::string path = folder.empty() ? e.name : folder + "\\" + e.name;
      if (e.folder) {
        below.push_back(path);
      } else if (IsDosProgramName(e.name) && found.size() < MaxProgramsKept) {
        found.push_back(path);
      }
    }
    for (const std::string& path : below) Walk(path, depth + 1);
  }
};

}  // namespace

int ReadDiskFile(DiskSource& disk, std::string_view dos_name, std::size_t limit,
                 std::string& bytes) {
  bytes.clear();
  int handle = -1;
  if (const int code = disk.Open(dos_name, handle); code != IoOk) return code;
  int code = IoOk;
  while (bytes.size() < limit) {
    uint8_t block[4096];
    std::size_t got = 0;
    // Keeps the result from passing the limit: with a limit of 5000 the reads ask for 4096 bytes,
    // then at most 904.
    const std::size_t want = std::min(sizeof block, limit - bytes.size());
    code = disk.Read(handle, block, want, got);
    if (code != IoOk || got == 0) break;
    bytes.append(reinterpret_cast<const char*>(block), got);
  }
  // The handle is closed after a failed read too, and the read's code is then the one returned. On
  // failure `bytes` may hold what came before it.
  const int closed = disk.Close(handle);
  return code != IoOk ? code : closed;
}

Description ReadOwnDescription(DiskSource& disk) {
  Description d = FromFile(disk, DizName);
  // DESC.SDI is tried only when FILE_ID.DIZ gave neither lines nor damage; a damaged one ends the
  // search, so its damage is not lost here.
  if (d.lines.empty() && d.damage.empty()) d = FromFile(disk, SdiName);
  return d;
}

std::vector<std::string> FindDosPrograms(ListedDisk& disk) {
  std::vector<std::string> found;
  ProgramWalk walk{disk, found};
  walk.Walk("", 0);
  return found;
}

Description FilesBbsDescription(const std::filesystem::path& folder, std::string_view file_name) {
  FolderSource files(folder);
  std::string bytes;
  // A FILES.BBS lists a whole folder: a larger one is read to its first 4 MiB.
  if (ReadDiskFile(files, BbsName, 4u << 20, bytes) != IoOk) return {};
  return FilesBbsEntry(bytes, file_name);
}

Description FilesBbsEntry(std::string_view files_bbs, std::string_view file_name) {
  Description d{FilesBbsLines(files_bbs, file_name), BbsName, {}};
  if (d.lines.empty()) d.from.clear();
  return d;
}

bool DescribedFolder(const std::vector<DiskEntry>& entries, bool by_programs) {
  bool program = false, disk_like = false;
  for (const DiskEntry& e : entries) {
    if (e.folder) continue;
    if (SameDosName(e.name, DizName) || SameDosName(e.name, SdiName)) return true;
    disk_like |= DiskLikeName(e.name);
    program |= IsDosProgramName(e.name);
  }
  // Decided only after the loop, because a name that promises a disk may be listed after the
  // program. Programs in subfolders play no part here.
  return by_programs && program && !disk_like;
}

DescribedFacts DescribeDisk(ListedDisk& disk, const Description& beside) {
  DescribedFacts facts;
  facts.description = ReadOwnDescription(disk);
  if (facts.description.lines.empty()) facts.description = beside;
  facts.programs = FindDosPrograms(disk);
  return facts;
}

}  // namespace qvd
