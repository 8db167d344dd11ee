// Bytes read at offsets: a file read where it lies, or bytes in memory.
#include "host/disk/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvd {

namespace {

// Serves bytes by offset, from an open descriptor or from memory. A read at or past the end
// succeeds with zero bytes and one that crosses it is cut short, so ReadAt fails only on a file
// error. FileBytes owns its descriptor and keeps the size it was given, while ReadExactly repeats
// ReadAt and takes an early end as failure.
class FileBytes : public ByteSource {
 public:
  FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileBytes() override { ::close(fd_); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  uint64_t Size() const override { return size_; }
  int Descriptor() const override { return fd_; }

  bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return true;
    // With 100 bytes in all, a want of 64 at offset 90 becomes 10.
    want = static_cast<std::size_t>(std::min<uint64_t>(want, size_ - offset));
    while (true) {
      const ssize_t n = ::pread(fd_, buffer, want, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      got = static_cast<std::size_t>(n);
      return true;
    }
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

bool ReadExactly(ByteSource& bytes, uint64_t offset, uint8_t* buffer, std::size_t count) {
  // An offset equal to the size passes, so reading zero bytes at the end succeeds.
  if (offset > bytes.Size()) return false;
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    // Without the check for zero bytes, an early end would loop forever.
    if (!bytes.ReadAt(offset + done, buffer + done, count - done, got) || got == 0) return false;
    done += got;
  }
  return true;
}

std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer before fstat can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    error = stated ? "not a file" : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileBytes>(fd, static_cast<uint64_t>(st.st_size));
}

// The descriptor passes to the result, which closes it.
std::unique_ptr<ByteSource> FileBytesOf(int fd, uint64_t size) {
  return std::make_unique<FileBytes>(fd, size);
}

bool MemoryBytes::ReadAt(uint64_t offset, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = offset >= size_ ? 0 : static_cast<std::size_t>(std::min<uint64_t>(want, size_ - offset));
  if (got > 0) std::memcpy(buffer, bytes_ + offset, got);
  return true;
}

}  // namespace qvd
