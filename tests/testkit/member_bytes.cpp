// Archives of one disk made by the real tools, and where a file's bytes lie in each.
#include "member_bytes.h"

#include <cstdlib>
#include <sstream>

#include "test_disks.h"

namespace qvd {

namespace {

uint64_t Le(const std::string& b, std::size_t at, int size) {
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
  return v;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  text.replace(text.find(what), what.size(), with);
  return text;
}

// A ZIP's file by its central directory entry, and its local header.
Span ZipSpan(const std::string& b, const std::string& member, bool local_name) {
  for (std::size_t at = b.find("PK\1\2"); at != std::string::npos; at = b.find("PK\1\2", at + 4)) {
    const std::size_t name_size = Le(b, at + 28, 2);
    if (b.compare(at + 46, name_size, member) != 0 || name_size != member.size()) continue;
    const uint64_t local = Le(b, at + 42, 4);
    const uint64_t local_name_size = Le(b, local + 26, 2), extra = Le(b, local + 28, 2);
    if (local_name) return {local + 30, local_name_size};
    return {local + 30 + local_name_size + extra, Le(b, at + 20, 4)};
  }
  return {};
}

// A TAR's file: its bytes follow its header.
Span TarSpan(const std::string& b, const std::string& member) {
  for (std::size_t at = 0; at + 512 <= b.size() && b[at] != '\0';) {
    const uint64_t size = std::strtoull(b.substr(at + 124, 12).c_str(), nullptr, 8);
    if (b.compare(at, b.find('\0', at) - at, member) == 0) return {at + 512, size};
    at += 512 + (size + 511) / 512 * 512;
  }
  return {};
}

// A CAB's file in its folder's first block, stored: the folder's data
// begins at its first block's header (8 bytes, none reserved). Compressed,
// the block's bytes are those of all its files.
Span CabSpan(const std::string& b, const std::string& member) {
  if (Le(b, 30, 2) & 4) return {};  // reserved fields
  const uint64_t data = Le(b, 36, 4) + 8;
  if (Le(b, 42, 2) != 0) return {data, Le(b, data - 4, 2)};
  std::size_t at = Le(b, 16, 4);
  for (uint64_t i = 0, files = Le(b, 28, 2); i < files; ++i) {
    const std::size_t name = at + 16, end = b.find('\0', name);
    if (b.compare(name, end - name, member) == 0) return {data + Le(b, at + 4, 4), Le(b, at, 4)};
    at = end + 1;
  }
  return {};
}

// A TAR.GZ's one deflate stream, between the gzip header and its trailer.
Span GzipSpan(const std::string& b) {
  const int flags = static_cast<uint8_t>(b.at(3));
  std::size_t at = 10;
  if (flags & 4) at += 2 + Le(b, at, 2);
  if (flags & 8) at = b.find('\0', at) + 1;
  if (flags & 16) at = b.find('\0', at) + 1;
  if (flags & 2) at += 2;
  return {at, b.size() - 8 - at};
}

// A 7z's file, each in a stream of its own (-ms=off): the streams follow
// the 32-byte signature header in the files' order, as 7z lists them.
Span SevenZipSpan(const std::string& path, const std::string& member) {
  std::string listing;
  if (!RunCommand("7z l -slt " + Quote(path), &listing)) return {};
  std::istringstream lines(listing);
  std::string line, name;
  uint64_t at = 32;
  while (std::getline(lines, line)) {
    if (line.starts_with("Path = ")) name = line.substr(7);
    if (!line.starts_with("Packed Size = ")) continue;
    const uint64_t packed = std::strtoull(line.c_str() + 14, nullptr, 10);
    if (name == member) return {at, packed};
    at += packed;
  }
  return {};
}

// An ISO image's file, where xorriso reports its first block.
Span IsoSpan(const std::string& path, const std::string& member) {
  std::string report;
  if (!RunCommand("xorriso -indev " + Quote(path) + " -find /" + member +
                      " -exec report_lba -- 2>/dev/null",
                  &report)) {
    return {};
  }
  // "File data lba:  0 ,  34 ,  11 ,  22322 , '/README.TXT'"
  const std::size_t at = report.find("File data lba:");
  if (at == std::string::npos) return {};
  std::istringstream fields(report.substr(at + 14));
  uint64_t extent = 0, lba = 0, blocks = 0, size = 0;
  char comma = 0;
  fields >> extent >> comma >> lba >> comma >> blocks >> comma >> size;
  return {lba * 2048, size};
}

}  // namespace

const std::vector<ArchiveKind>& ArchiveKinds() {
  static const std::vector<ArchiveKind> kinds = {
      {"zip", "zip", "zip -q -X OUT FILES", MemberCheck::Read, false, {"DISKID.QVD", "README.TXT"}},
      {"zip_stored",
       "zip",
       "zip -q -X -0 OUT FILES",
       MemberCheck::Read,
       false,
       {"DISKID.QVD", "README.TXT"}},
      {"zip_local_header",
       "zip",
       "zip -q -X OUT FILES",
       MemberCheck::Read,
       true,
       {"DISKID.QVD", "README.TXT"}},
      {"7z",
       "7z",
       "7z a -bd -bso0 -ms=off OUT FILES",
       MemberCheck::Read,
       false,
       {"DISKID.QVD", "README.TXT"}},
      {"cab", "cab", "gcab -c OUT FILES", MemberCheck::Opened, false, {"DISKID.QVD", "README.TXT"}},
      {"cab_mszip", "cab", "gcab -cz OUT FILES", MemberCheck::Opened, false, {"README.TXT"}},
      {"tgz", "tgz", "bsdtar -czf OUT FILES", MemberCheck::Opened, false, {"README.TXT"}},
      {"tar",
       "tar",
       "bsdtar -cf OUT FILES",
       MemberCheck::None,
       false,
       {"DISKID.QVD", "README.TXT"}},
      {"iso",
       "iso",
       "xorriso -as mkisofs -quiet -R -o OUT FILES 2>/dev/null",
       MemberCheck::None,
       false,
       {"DISKID.QVD", "README.TXT"}},
  };
  return kinds;
}

bool MakeKindArchive(const ArchiveKind& kind, const std::string& dir, const std::string& out) {
  const std::string command =
      Replaced(Replaced(kind.command, "FILES", "DISKID.QVD README.TXT"), "OUT", Quote(out));
  return RunCommand("cd " + Quote(dir) + " && " + command);
}

Span MemberSpan(const ArchiveKind& kind, const std::string& path, const std::string& member) {
  const std::string label = kind.label;
  if (label.starts_with("zip")) return ZipSpan(ReadFileBytes(path), member, kind.local_name);
  if (label == "7z") return SevenZipSpan(path, member);
  if (label.starts_with("cab")) return CabSpan(ReadFileBytes(path), member);
  if (label == "tgz") return GzipSpan(ReadFileBytes(path));
  if (label == "tar") return TarSpan(ReadFileBytes(path), member);
  if (label == "iso") return IsoSpan(path, member);
  return {};
}

bool DamageMember(const ArchiveKind& kind, const std::string& from, const std::string& member,
                  const std::string& to) {
  const Span span = MemberSpan(kind, from, member);
  std::string bytes = ReadFileBytes(from);
  if (span.size == 0 || span.offset + span.size > bytes.size()) return false;
  const auto at = static_cast<std::size_t>(span.offset + span.size / 2);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  WriteFileBytes(to, bytes);
  return true;
}

void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.kind->label << " " << c.member; }

std::vector<MemberCase> MemberCases() {
  std::vector<MemberCase> cases;
  for (const ArchiveKind& kind : ArchiveKinds()) {
    for (const std::string& member : kind.members) cases.push_back({&kind, member});
  }
  return cases;
}

}  // namespace qvd
