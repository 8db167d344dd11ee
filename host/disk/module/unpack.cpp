// A compressed stream unpacked once, into memory or an unnamed file.
#include "host/disk/module/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <vector>
#include "host/disk/archive_module_abi.h"

#include "host/disk/module/archive_bytes.h"

namespace qvd {

namespace {

// A reason that is no damage of the archive, marked so for the program.
std::string NotDamaged(const std::string& why) { return QVD_ARCHIVE_NOT_DAMAGED + why; }

// "4 GiB", "8 MiB" or a count of bytes.
std::string ShownSize(uint64_t bytes) {
  if (bytes >= (uint64_t{1} << 30) && bytes % (uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Where the unpacked bytes go: memory up to the limit, then a file.
class Sink {
 public:
  explicit Sink(const UnpackLimits& limits) : limits_(limits) {}
  ~Sink() {
    if (fd_ >= 0) ::close(fd_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Adds the bytes: false and why when they pass the limit or cannot be kept.
  bool Put(const uint8_t* data, std::size_t count, std::string& error) {
    if (size_ + count > limits_.file) {
      error = NotDamaged("it unpacks to more than " + ShownSize(limits_.file));
      return false;
    }
    if (fd_ < 0 && size_ + count > limits_.memory && !Spill(error)) return false;
    if (fd_ < 0) {
      memory_.insert(memory_.end(), data, data + count);
    } else if (!Write(data, count, error)) {
      return false;
    }
    size_ += count;
    return true;
  }

  std::unique_ptr<ByteSource> Take() {
    if (fd_ < 0) return std::make_unique<MemoryBytes>(std::move(memory_));
    return FileBytesOf(std::exchange(fd_, -1), size_);
  }

 private:
  // Moves what memory holds into a new unnamed file.
  bool Spill(std::string& error) {
    folder_ = TemporaryFolder(limits_);
    std::string why;
    fd_ = OpenUnnamedFile(folder_, true, why);
    if (fd_ < 0) {
      error = NotDamaged("the unpacked archive cannot be kept in " + folder_ + ": " + why);
      return false;
    }
    const bool written = Write(memory_.data(), memory_.size(), error);
    memory_ = {};
    return written;
  }

  bool Write(const uint8_t* data, std::size_t count, std::string& error) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, data + done, count - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && (errno == ENOSPC || errno == EDQUOT)) {
        error = NotDamaged("the temporary folder " + folder_ +
                           " is full: the archive unpacks to more than it holds");
        return false;
      }
      if (put <= 0) {
        error = NotDamaged("the unpacked archive cannot be written in " + folder_ + ": " +
                           std::strerror(put < 0 ? errno : EIO));
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  const UnpackLimits& limits_;
  std::vector<uint8_t> memory_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string folder_;
};

constexpr std::size_t Block = 256 * 1024;

bool StartsAsGzip(ByteSource& bytes) {
  uint8_t magic[2];
  return ReadExactly(bytes, 0, magic, sizeof magic) && magic[0] == 0x1F && magic[1] == 0x8B;
}

// The compressions other than gzip, through the archive reader (whose
// decoders check what their formats carry: xz's and bzip2's CRCs, a zstd
// frame's checksum where it has one).
bool Unpack(ByteSource& packed, Sink& sink, std::string& error) {
  struct archive* a = archive_read_new();
  if (a == nullptr) {
    error = "out of memory";
    return false;
  }
  AddCompressions(a);
  archive_read_support_format_raw(a);
  struct archive_entry* header = nullptr;
  bool whole = OpenReaderAt(a, packed, 0, false) == ARCHIVE_OK &&
               archive_read_next_header(a, &header) == ARCHIVE_OK;
  bool damaged = !whole;
  std::vector<uint8_t> block(Block);
  while (whole) {
    const la_ssize_t n = archive_read_data(a, block.data(), block.size());
    damaged = n < 0;
    if (n <= 0) break;
    whole = sink.Put(block.data(), static_cast<std::size_t>(n), error);
  }
  if (damaged) {
    const char* text = archive_error_string(a);
    error = text != nullptr && *text != '\0' ? text : "its list of entries cannot be read";
  }
  archive_read_free(a);
  return whole && !damaged;
}

// A gzip stream, its members' CRCs and lengths checked (the archive reader
// does not check them, so a changed byte would read as the file).
bool Gunzip(ByteSource& packed, Sink& sink, std::string& error) {
  z_stream z{};
  if (inflateInit2(&z, MAX_WBITS + 16) != Z_OK) {
    error = "out of memory";
    return false;
  }
  std::vector<uint8_t> in(64 * 1024), out(Block);
  uint64_t at = 0;
  bool ended = false;  // the member read last ended
  bool whole = true;
  while (whole) {
    if (z.avail_in == 0) {
      std::size_t got = 0;
      if (at < packed.Size() && !packed.ReadAt(at, in.data(), in.size(), got)) got = 0;
      if (got == 0) break;
      at += got;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    // Another member follows where its first byte does; anything else after
    // the last (the zeros a tape's blocks are padded with) is left, as gzip
    // leaves it.
    if (ended && z.next_in[0] != 0x1F) break;
    if (ended && inflateReset(&z) != Z_OK) {
      error = "the gzip stream: damaged";
      whole = false;
      break;
    }
    ended = false;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    if (!sink.Put(out.data(), out.size() - z.avail_out, error)) {
      whole = false;
      break;
    }
    ended = r == Z_STREAM_END;
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      error = std::string("the gzip stream: ") + (z.msg != nullptr ? z.msg : "damaged");
      whole = false;
    }
  }
  if (whole && !ended) {
    error = "the gzip stream is cut short";
    whole = false;
  }
  inflateEnd(&z);
  return whole;
}

}  // namespace

void AddCompressions(struct archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_compress(a);
}

std::unique_ptr<ByteSource> UnpackStream(ByteSource& packed, const UnpackLimits& limits,
                                         std::string& error) {
  Sink sink(limits);
  const bool whole =
      StartsAsGzip(packed) ? Gunzip(packed, sink, error) : Unpack(packed, sink, error);
  return whole ? sink.Take() : nullptr;
}

int OpenUnnamedFile(const std::string& folder, bool unnamed, std::string& error) {
  if (unnamed) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system (or kernel) without unnamed files: a named one instead.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = std::strerror(errno);
      return -1;
    }
  }
  // mkostemp's name is random and made with O_EXCL; it is gone at once.
  std::string name = folder + "/qvdmenu-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

std::string TemporaryFolder(const UnpackLimits& limits) {
  if (!limits.folder.empty()) return limits.folder;
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

}  // namespace qvd
