// Bytes an image is read from: a file read where it lies, or a copy in memory.
#include "host/disk/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvd {

namespace {

class FileBytes : public ByteSource {
 public:
  FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileBytes() override { ::close(fd_); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  uint64_t Size() const override { return size_; }
  int Descriptor() const override { return fd_; }

  bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t count) override {
    if (offset > size_ || count > size_ - offset) return false;
    while (count > 0) {
      const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileBytes>(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<ByteSource> FileBytesOf(int fd, uint64_t size) {
  return std::make_unique<FileBytes>(fd, size);
}

bool MemoryBytes::ReadAt(uint64_t offset, uint8_t* buffer, std::size_t count) {
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  if (count > 0) std::memcpy(buffer, bytes_.data() + offset, count);
  return true;
}

}  // namespace qvd
