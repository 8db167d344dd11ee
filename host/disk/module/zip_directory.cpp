// A ZIP's central directory, read straight from its bytes.
#include "host/disk/module/zip_directory.h"

#include <zlib.h>

#include <algorithm>

#include "host/disk/dos_time.h"
#include "host/disk/module/little_endian.h"

namespace qvd {

namespace {

constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t End64Signature = 0x06064b50;
constexpr uint32_t Locator64Signature = 0x07064b50;
constexpr uint32_t DirectorySignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr std::size_t EndSize = 22;
constexpr std::size_t Locator64Size = 20;
constexpr std::size_t End64Size = 56;
constexpr std::size_t DirectoryHeaderSize = 46;
constexpr std::size_t MaxComment = 0xFFFF;
constexpr std::size_t ShortTail = 1024;
// A directory larger than this is not held (a million entries or so).
constexpr uint64_t MaxDirectory = 64u << 20;

struct Directory {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;  // as the end record states it
  uint64_t at = 0;      // where the directory lies in the bytes
};

// The end record in the last `span` bytes: the last signature whose comment
// ends within the file (bytes after it are padding, such as a transfer's ^Z
// to a whole block).
bool FindEndWithin(ByteSource& bytes, uint64_t span, uint64_t& end, std::vector<uint8_t>& tail) {
  const uint64_t size = bytes.Size();
  if (size < EndSize) return false;
  const uint64_t from = size - std::min(size, span);
  tail.resize(static_cast<std::size_t>(size - from));
  if (!ReadExactly(bytes, from, tail.data(), tail.size())) return false;
  for (std::size_t i = tail.size() - EndSize + 1; i-- > 0;) {
    if (Le32(&tail[i]) == EndSignature && i + EndSize + Le16(&tail[i + 20]) <= tail.size()) {
      end = from + i;
      tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

// The end record: looked for in the last few bytes first, where it lies
// unless a long comment or padding follows it.
bool FindEnd(ByteSource& bytes, uint64_t& end, std::vector<uint8_t>& tail) {
  return FindEndWithin(bytes, ShortTail, end, tail) ||
         (bytes.Size() > ShortTail && FindEndWithin(bytes, EndSize + MaxComment, end, tail));
}

bool ReadDirectoryPlace(ByteSource& bytes, uint64_t end, const std::vector<uint8_t>& record,
                        Directory& dir) {
  const uint8_t* e = record.data();
  if (Le16(e + 4) != 0 || Le16(e + 6) != 0 || Le16(e + 8) != Le16(e + 10)) return false;
  dir.count = Le16(e + 10);
  dir.size = Le32(e + 12);
  dir.offset = Le32(e + 16);
  uint64_t before = end;  // the directory ends where the end records begin
  if (dir.count == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
    uint8_t locator[Locator64Size];
    if (end < Locator64Size || !ReadExactly(bytes, end - Locator64Size, locator, sizeof locator) ||
        Le32(locator) != Locator64Signature) {
      return false;
    }
    // The ZIP64 end record lies right before its locator, whatever offset
    // the locator states (a ZIP with bytes before it states it without them).
    if (end < Locator64Size + End64Size) return false;
    const uint64_t at64 = end - Locator64Size - End64Size;
    uint8_t e64[End64Size];
    if (!ReadExactly(bytes, at64, e64, sizeof e64) || Le32(e64) != End64Signature) return false;
    if (Le32(e64 + 16) != 0 || Le32(e64 + 20) != 0 || Le64(e64 + 24) != Le64(e64 + 32)) {
      return false;
    }
    dir.count = Le64(e64 + 32);
    dir.size = Le64(e64 + 40);
    dir.offset = Le64(e64 + 48);
    before = at64;
  }
  if (dir.size > before || dir.size > MaxDirectory) return false;
  dir.at = before - dir.size;
  return dir.at >= dir.offset && dir.count <= dir.size / DirectoryHeaderSize;
}

// The data of the extra field `id`, or null; `length` its size.
const uint8_t* FindExtra(const uint8_t* extra, std::size_t extra_size, uint16_t id,
                         std::size_t& length) {
  std::size_t i = 0;
  while (i + 4 <= extra_size) {
    const uint16_t field = Le16(extra + i);
    length = Le16(extra + i + 2);
    i += 4;
    if (i + length > extra_size) return nullptr;
    if (field == id) return extra + i;
    i += length;
  }
  return nullptr;
}

// The ZIP64 extra field's values, for the fields that point to it.
void ReadZip64(const uint8_t* extra, std::size_t extra_size, uint64_t& size, uint64_t& compressed,
               uint64_t& offset) {
  std::size_t length = 0;
  const uint8_t* data = FindExtra(extra, extra_size, 0x0001, length);
  if (data == nullptr) return;
  std::size_t j = 0;
  for (uint64_t* field : {&size, &compressed, &offset}) {
    if (*field != 0xFFFFFFFF) continue;
    if (j + 8 > length) return;
    *field = Le64(data + j);
    j += 8;
  }
}

// The stamp as the entry's Unix time gives it when it has one (the
// extended timestamp field), else the DOS stamp stored.
uint32_t StampOf(const uint8_t* extra, std::size_t extra_size, uint16_t time, uint16_t date) {
  std::size_t length = 0;
  const uint8_t* stamp = FindExtra(extra, extra_size, 0x5455, length);
  if (stamp != nullptr && length >= 5 && (stamp[0] & 1) != 0) {
    return DosTime(static_cast<int32_t>(Le32(stamp + 1)));
  }
  return date == 0 ? 0 : static_cast<uint32_t>(date) << 16 | time;
}

ZipEntry::Type TypeOf(const std::string& name, uint16_t made_by, uint32_t attributes) {
  const unsigned host = made_by >> 8;
  const uint32_t mode = attributes >> 16;
  // Unix and macOS hosts keep the file's mode in the high half.
  if ((host == 3 || host == 19) && (mode & 0170000) != 0) {
    switch (mode & 0170000) {
      case 0100000: return ZipEntry::Type::File;
      case 0040000: return ZipEntry::Type::Folder;
      default: return ZipEntry::Type::Other;
    }
  }
  if (!name.empty() && name.back() == '/') return ZipEntry::Type::Folder;
  if ((attributes & 0x10) != 0 && host == 0) return ZipEntry::Type::Folder;
  return ZipEntry::Type::File;
}

bool ReadEntries(ByteSource& bytes, const Directory& dir, std::vector<ZipEntry>& entries) {
  const uint64_t base =
      dir.at - dir.offset;  // bytes before the ZIP (a program it unpacks itself with)
  std::vector<uint8_t> table(static_cast<std::size_t>(dir.size));
  if (!ReadExactly(bytes, dir.at, table.data(), table.size())) return false;
  entries.reserve(static_cast<std::size_t>(dir.count));
  std::size_t i = 0;
  for (uint64_t n = 0; n < dir.count; ++n) {
    if (i + DirectoryHeaderSize > table.size()) return false;
    const uint8_t* h = table.data() + i;
    if (Le32(h) != DirectorySignature) return false;
    const std::size_t name_size = Le16(h + 28), extra_size = Le16(h + 30);
    const std::size_t comment_size = Le16(h + 32);
    const std::size_t next = i + DirectoryHeaderSize + name_size + extra_size + comment_size;
    if (next > table.size()) return false;
    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + DirectoryHeaderSize), name_size);
    uint64_t compressed = Le32(h + 20);
    entry.size = Le32(h + 24);
    entry.offset = Le32(h + 42);
    const uint8_t* extra = h + DirectoryHeaderSize + name_size;
    ReadZip64(extra, extra_size, entry.size, compressed, entry.offset);
    entry.dos_time = StampOf(extra, extra_size, Le16(h + 12), Le16(h + 14));
    entry.type = TypeOf(entry.name, Le16(h + 4), Le32(h + 38));
    entry.encrypted = (Le16(h + 8) & 0x41) != 0;  // traditional or strong encryption
    entry.method = Le16(h + 10);
    entry.compressed = compressed;
    entry.crc = Le32(h + 16);
    entry.name_size = static_cast<uint16_t>(name_size);
    entry.name_crc =
        static_cast<uint32_t>(crc32(0, h + DirectoryHeaderSize, static_cast<uInt>(name_size)));
    if (entry.offset > dir.offset || compressed > dir.offset - entry.offset) return false;
    entry.offset += base;
    entries.push_back(std::move(entry));
    i = next;
  }
  if (entries.empty()) return i == 0 && dir.size == 0;
  // The first entry's local header must be where the directory says: else
  // the offsets are not this file's.
  uint8_t local[4];
  const auto first = std::min_element(entries.begin(), entries.end(),
                                      [](auto& a, auto& b) { return a.offset < b.offset; });
  return ReadExactly(bytes, first->offset, local, sizeof local) && Le32(local) == LocalSignature;
}

// Whether the bytes begin with a ZIP entry: a ZIP from the first byte, not
// a program with a ZIP after it.
bool StartsAsZip(ByteSource& bytes) {
  uint8_t head[4];
  return ReadExactly(bytes, 0, head, sizeof head) && Le32(head) == LocalSignature;
}

}  // namespace

ZipDirectory ReadZipDirectory(ByteSource& bytes, std::vector<ZipEntry>& entries) {
  entries.clear();
  uint64_t end = 0;
  std::vector<uint8_t> record;
  if (!FindEnd(bytes, end, record)) return ZipDirectory::NoEnd;
  Directory dir;
  if (!ReadDirectoryPlace(bytes, end, record, dir)) return ZipDirectory::Unread;
  // A ZIP that starts at the first byte but whose end record places it
  // later ends in another ZIP stored inside it: its own end is cut off.
  if (dir.at != dir.offset && StartsAsZip(bytes)) return ZipDirectory::NoEnd;
  if (!ReadEntries(bytes, dir, entries)) {
    entries.clear();
    return ZipDirectory::Unread;
  }
  return ZipDirectory::Read;
}

}  // namespace qvd
