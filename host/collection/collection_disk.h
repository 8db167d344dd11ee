// A disk found in a collection (a folder tree, or an archive of disks), and
// the index a scan makes of the files it looked at.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// A disk's record while it is being filled in.
struct DiskParts {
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
};

// A disk found in a collection, as the lists keep it: its ten texts in one
// block with their ends, shared by every copy (the scan's index, the feed and
// the browser's list hold the same block), so that a list of ten thousand
// disks costs little more than their characters.
class CollectionDisk {
 public:
  CollectionDisk() = default;
  // Not explicit: the scanner and the cache make records from parts as they go.
  CollectionDisk(const DiskParts& parts);

  std::string_view place() const { return Part(PlacePart); }
  std::string_view file() const { return Part(FilePart); }
  std::string_view inner() const { return Part(InnerPart); }
  std::string_view problem() const { return Part(ProblemPart); }
  std::string_view field(int i) const { return Part(FirstFieldPart + i); }
  DiskKind kind() const { return kind_; }
  bool Readable() const { return problem().empty(); }
  // The same disk with a new reason why it cannot be read.
  CollectionDisk WithProblem(std::string_view problem) const;
  DiskParts Parts() const;

 private:
  enum {
    PlacePart,
    FilePart,
    InnerPart,
    ProblemPart,
    FirstFieldPart,
    PartCount = 4 + DiskIdFields
  };
  std::string_view Part(int i) const {
    if (!text_) return {};
    const uint32_t start = i == 0 ? 0 : ends_[static_cast<std::size_t>(i - 1)];
    return {text_.get() + start, ends_[static_cast<std::size_t>(i)] - start};
  }

  std::shared_ptr<const char[]> text_;
  std::array<uint32_t, PartCount> ends_{};
  DiskKind kind_ = DiskKind::None;
};

// What a scan knows of one host file (or disk folder): its size and time
// when it was read, and the disks it holds (none for a file that is no disk).
struct FileStamp {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
struct FileRecord {
  std::string file;  // as DiskParts::file
  FileStamp stamp;
  std::vector<CollectionDisk> disks;
};
struct CollectionIndex {
  std::vector<FileRecord> files;  // in list order
};

// The kind as --list names it: "folder", "archive", "image", "image-in-archive".
const char* KindName(DiskKind kind);

}  // namespace qvd
