// Bytes an image is read from: a file read where it lies, or a copy in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvd {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t count) = 0;
  // The open file the bytes are read from, or -1 for bytes in memory.
  virtual int Descriptor() const { return -1; }
};

// A file, kept open and read with pread. Null when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path);
// The same for a file open already (taken, closed with the source), of `size` bytes.
std::unique_ptr<ByteSource> FileBytesOf(int fd, uint64_t size);

// Bytes held in memory.
class MemoryBytes : public ByteSource {
 public:
  explicit MemoryBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t count) override;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qvd
