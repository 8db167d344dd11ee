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
  // A disk without DISKID.QVD that a FILE_ID.DIZ, DESC.SDI or FILES.BBS
  // describes or that holds DOS programs: its description's lines and its
  // programs' DOS paths, each list one text with a line feed between items.
  bool described = false;
  std::string description;
  std::string programs;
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
  bool described() const { return described_; }
  std::string_view description() const { return Part(DescriptionPart); }
  std::string_view programs() const { return Part(ProgramsPart); }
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
    DescriptionPart = FirstFieldPart + DiskIdFields,
    ProgramsPart,
    PartCount
  };
  std::string_view Part(int i) const {
    if (!text_) return {};
    const uint32_t start = i == 0 ? 0 : ends_[static_cast<std::size_t>(i - 1)];
    return {text_.get() + start, ends_[static_cast<std::size_t>(i)] - start};
  }

  std::shared_ptr<const char[]> text_;
  std::array<uint32_t, PartCount> ends_{};
  DiskKind kind_ = DiskKind::None;
  bool described_ = false;
};

// The lines of a list kept as one text with a line feed between them
// (CollectionDisk's description and programs), and back.
std::vector<std::string> SplitLines(std::string_view text);
std::string JoinLines(const std::vector<std::string>& lines);

// Line `i` (from 0) of a described disk's description; empty past its end.
std::string_view DescriptionLine(const CollectionDisk& disk, std::size_t i);

// What the list and the help lines show of a disk: heading 1 (2, 3) of a
// menu disk; a described disk's description lines 1 (2, 3), with its file
// name for an empty first line.
std::string ListHeading(const CollectionDisk& disk);
std::string HelpLine(const CollectionDisk& disk, int which);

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
