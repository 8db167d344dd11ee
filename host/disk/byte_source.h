// Bytes read at offsets: a file read where it lies, or bytes in memory. The
// disk images and the archive module read through this one interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvd {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to `want` bytes from `offset`: false on a read error, else the
  // count in `got` (0 only at the end).
  virtual bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t want, std::size_t& got) = 0;
  // Bytes that are in memory already, read without a copy; null for a file.
  virtual const uint8_t* Memory() const { return nullptr; }
  // The open file the bytes are read from, or -1 for bytes in memory.
  virtual int Descriptor() const { return -1; }
};

// Reads exactly `count` bytes at `offset`: false when they are not all there.
bool ReadExactly(ByteSource& bytes, uint64_t offset, uint8_t* buffer, std::size_t count);

// The regular file at `path`, kept open and read with pread; null and the
// reason when it cannot be opened or is no regular file.
std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path, std::string& error);
// The same for a file open already (taken, closed with the source), of `size` bytes.
std::unique_ptr<ByteSource> FileBytesOf(int fd, uint64_t size);

// Bytes in memory: held by the caller, who keeps them as long as the source,
// or moved into the source.
class MemoryBytes : public ByteSource {
 public:
  MemoryBytes(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  explicit MemoryBytes(std::vector<uint8_t> bytes)
      : held_(std::move(bytes)), bytes_(held_.data()), size_(held_.size()) {}
  MemoryBytes(const MemoryBytes&) = delete;
  MemoryBytes& operator=(const MemoryBytes&) = delete;

  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  const uint8_t* Memory() const override { return bytes_; }

 private:
  std::vector<uint8_t> held_;  // empty when the caller holds the bytes
  const uint8_t* bytes_;
  std::size_t size_;
};

}  // namespace qvd
