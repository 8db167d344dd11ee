// A ZIP's central directory, read straight from its bytes: the entries with
// the offsets of their local headers, so that an entry is reached without
// walking the entries before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"

namespace qvd {

struct ZipEntry {
  std::string name;  // as stored, "/" between folders
  enum class Type { File, Folder, Other } type = Type::File;
  bool encrypted = false;
  uint64_t size = 0;      // uncompressed
  uint64_t offset = 0;    // of its local header, in the bytes given
  uint32_t dos_time = 0;  // DOS date (high 16 bits) and time; 0 when none
  uint16_t method = 0;    // of compression: 0 stored, 8 deflated, ...
  uint64_t compressed = 0;
  uint32_t crc = 0;
  // The name's length and CRC, which its local header must repeat (the name
  // itself is not kept once listed).
  uint16_t name_size = 0;
  uint32_t name_crc = 0;
};

enum class ZipDirectory {
  Read,    // the entries are those of the directory
  NoEnd,   // no end record: no ZIP, or one cut short
  Unread,  // an end record, but a directory that does not read whole
};

// The entries, in the directory's order.
ZipDirectory ReadZipDirectory(ByteSource& bytes, std::vector<ZipEntry>& entries);

}  // namespace qvd
