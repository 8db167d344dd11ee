// The bytes of an archive as the archive reader sees them: a file read at
// offsets, or bytes held in memory. Every read of an archive goes through
// here, so that a reader can start at any offset (an entry's own header)
// instead of at the archive's first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;

namespace qvd {

class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to `want` bytes from `offset`: false on a read error, else the
  // count in `got` (0 only at the end).
  virtual bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t want, std::size_t& got) = 0;
  // Bytes that are in memory already, read without a copy; null for a file.
  virtual const uint8_t* Memory() const { return nullptr; }
};

// The file at `path`, opened once; null and the reason.
std::unique_ptr<ArchiveBytes> OpenArchiveFile(const std::string& path, std::string& error);
// Bytes held by the caller, which must outlive the reader.
std::unique_ptr<ArchiveBytes> ArchiveMemory(const uint8_t* bytes, std::size_t size);

// Bytes held by the result itself.
std::unique_ptr<ArchiveBytes> ArchiveBuffer(std::vector<uint8_t> bytes);

// Reads `size` bytes at `offset` whole: false when they are not all there.
bool ReadExactly(ArchiveBytes& bytes, uint64_t offset, uint8_t* buffer, std::size_t size);

// Opens the reader `a` on the bytes from `start` on, as if they began there
// (seekable: with seeks within them, which a ZIP's reader takes as leave to
// read the directory at the end): the reader's own code, ARCHIVE_OK when it
// opened.
int OpenReaderAt(struct archive* a, ArchiveBytes& bytes, uint64_t start, bool seekable);

}  // namespace qvd
