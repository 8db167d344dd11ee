// Reading what describes a disk that has no DISKID.QVD: its FILE_ID.DIZ or
// DESC.SDI, else the line of the FILES.BBS in the folder beside it; and the
// DOS programs it holds. A disk with either is a described disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk/listed_disk.h"
#include "pc/disk_source.h"

namespace qvd {

// Where a description came from, in the order they are looked for.
inline constexpr const char* DizName = "FILE_ID.DIZ";
inline constexpr const char* SdiName = "DESC.SDI";
inline constexpr const char* BbsName = "FILES.BBS";

struct Description {
  std::vector<std::string> lines;  // code page 437, as DescriptionLines gives them
  std::string from;                // DizName, SdiName or BbsName; empty for none
  // A description file that is there but damaged in its archive: the
  // damage its read found (DiskSource::Damage); no lines then.
  std::string damage;
};

struct DescribedFacts {
  Description description;
  // The DOS programs anywhere on the disk, as DOS paths from its root
  // ("INSTALL.EXE", "BIN\\GAME.COM"), at most MaxProgramsKept of them.
  std::vector<std::string> programs;
  bool Described() const { return !description.lines.empty() || !programs.empty(); }
};

// Description files are read to this many bytes; the rest of a larger one is
// not read.
constexpr std::size_t MaxDescriptionBytes = 64 * 1024;
constexpr std::size_t MaxProgramsKept = 64;

// Reads a file of the disk from its start, at most `limit` bytes: 0 and the
// bytes, or the DOS error number or the runtime's code of the failure.
int ReadDiskFile(DiskSource& disk, std::string_view dos_name, std::size_t limit,
                 std::string& bytes);

// FILE_ID.DIZ, else DESC.SDI, at the disk's root (any case); one that is
// there but empty, or cannot be read, counts as none, but for its damage.
Description ReadOwnDescription(DiskSource& disk);

// The disk's DOS programs, found by walking its folders (at most 8 deep and
// 4,096 folders: a larger tree is looked at no further).
std::vector<std::string> FindDosPrograms(ListedDisk& disk);

// The description the FILES.BBS of the host folder `folder` (any case) gives
// the file named `file_name`; none when there is no FILES.BBS or no line.
Description FilesBbsDescription(const std::filesystem::path& folder, std::string_view file_name);

// The description a FILES.BBS's text gives the file `file_name`.
Description FilesBbsEntry(std::string_view files_bbs, std::string_view file_name);

// A folder's entries make it a described disk of its own: a FILE_ID.DIZ or
// DESC.SDI in it, or a DOS program and no file that promises a disk (a
// folder of ZIPs with an installer beside them is looked into instead).
// Without `by_programs`, only a description makes one.
bool DescribedFolder(const std::vector<DiskEntry>& entries, bool by_programs = true);

// The facts of a disk: its own description, else `beside` (what a FILES.BBS
// beside it says), and its programs.
DescribedFacts DescribeDisk(ListedDisk& disk, const Description& beside = {});

}  // namespace qvd
