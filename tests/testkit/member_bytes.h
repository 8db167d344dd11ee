// Archives of one disk made by the real tools, and where a file's own bytes
// lie in each, as the archive itself says (its directory, its headers, the
// tool's report): for tests that change a byte of one file's data.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qvd {

// What a byte changed in a file's data does, by what the format checks.
enum class MemberCheck {
  Read,    // the file's read fails, and says so (a CRC, a checksum, a stream)
  Opened,  // the archive is refused when opened (one stream over all, checked whole)
  None,    // nothing checks a file's bytes: the file reads with the byte changed
};

struct ArchiveKind {
  const char* label;
  const char* ending;
  // Run in the folder of the files, FILES and OUT replaced.
  const char* command;
  MemberCheck check;
  // The part of the file's entry to change: its data, or (ZIP) the name in
  // its local header, which must match the directory's.
  bool local_name;
  // The files, of DISKID.QVD and README.TXT stored in this order, whose
  // changed bytes the check covers (a compressed stream of several files
  // has no bytes of one file alone).
  std::vector<std::string> members;
};

// The kinds: ZIP (deflated, stored, a local header changed), 7z, CAB
// (stored, MSZIP), TAR.GZ, TAR and ISO.
const std::vector<ArchiveKind>& ArchiveKinds();

// Makes the archive of DISKID.QVD and README.TXT, in this order, from the
// folder `dir` at `out`.
bool MakeKindArchive(const ArchiveKind& kind, const std::string& dir, const std::string& out);

// Where the bytes of `member` lie in the archive at `path` (compressed,
// where they are): offset and size, size 0 when not found.
struct Span {
  uint64_t offset = 0;
  uint64_t size = 0;
};
Span MemberSpan(const ArchiveKind& kind, const std::string& path, const std::string& member);

// Writes at `to` the archive at `from` with one byte changed in the middle
// of `member`'s bytes; false when the member is not found.
bool DamageMember(const ArchiveKind& kind, const std::string& from, const std::string& member,
                  const std::string& to);

// One file of one kind: a row of the tables over every kind's files.
struct MemberCase {
  const ArchiveKind* kind;
  std::string member;
};
void PrintTo(const MemberCase& c, std::ostream* out);
std::vector<MemberCase> MemberCases();

}  // namespace qvd
