// A disk found in a collection (a folder tree, or an archive of disks), and
// the index a scan makes of the files it looked at.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/disk/disk.h"

namespace qvd {

// The six lines of DISKID.QVD, in their order.
enum DiskIdField {
  Heading1Field,
  Heading2Field,
  Heading3Field,
  ReadmeField,
  StartField,
  ManualField
};
constexpr int DiskIdFields = 6;

struct CollectionDisk {
  // Where it lies in the collection, as a DOS path: "GAMES\TIDEWTCH.ZIP",
  // "CD.ISO\GAMES\TIDEWTCH.ZIP".
  std::string place;
  // The host file or folder it is or lies in, relative to the collection
  // ("/" between parts; empty when the collection is that file).
  std::string file;
  // Its DOS path inside that file when it lies inside an archive; else empty.
  std::string inner;
  DiskKind kind = DiskKind::None;
  // Why it cannot be read, in a few words; empty when it can.
  std::string problem;
  std::array<std::string, DiskIdFields> fields;

  bool Readable() const { return problem.empty(); }
};

// What a scan knows of one host file (or disk folder): its size and time
// when it was read, and the disks it holds (none for a file that is no disk).
struct FileStamp {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
struct FileRecord {
  std::string file;  // as CollectionDisk::file
  FileStamp stamp;
  std::vector<CollectionDisk> disks;
};
struct CollectionIndex {
  std::vector<FileRecord> files;  // in list order
};

// The kind as --list names it: "folder", "archive", "image", "image-in-archive".
const char* KindName(DiskKind kind);

}  // namespace qvd
