// An entry's bytes read straight from the archive's bytes, without the
// archive reader: an uncompressed TAR's or an ISO image's file as it lies, a
// ZIP's stored or deflated file with its CRC checked at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/disk/byte_source.h"
#include "host/disk/module/zip_directory.h"

namespace qvd {

class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Up to `want` bytes (fewer only at the end); false when the bytes are
  // damaged (cut short, a CRC or a stream that does not hold), and Fault()
  // then says how.
  virtual bool Read(uint8_t* buffer, std::size_t want, std::size_t& got) = 0;
  const std::string& Fault() const { return fault_; }

 protected:
  bool Fail(std::string fault) {
    if (fault_.empty()) fault_ = std::move(fault);
    return false;
  }

 private:
  std::string fault_;
};

// The `size` bytes from `start`, as they are.
std::unique_ptr<EntryReader> StoredEntry(ByteSource& bytes, uint64_t start, uint64_t size);

// Whether ZipEntryReader reads the entry (stored or deflated, not encrypted).
bool ReadsStraight(const ZipEntry& entry);
// The ZIP entry from its local header on; null and why when that header is
// not one, or not the directory's entry.
std::unique_ptr<EntryReader> ZipEntryReader(ByteSource& bytes, const ZipEntry& entry,
                                            std::string& fault);

}  // namespace qvd
