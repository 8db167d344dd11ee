// An entry's bytes read straight from the archive's bytes.
#include "host/disk/module/entry_reader.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/disk/module/little_endian.h"

namespace qvd {

namespace {

// Gives an entry's bytes in the pieces a caller asks for, taken from the archive's ByteSource at
// known offsets. StoredEntry serves a plain span without any check, while ZipEntryReader compares
// the local header with the directory, finds where the data starts and returns a reader that
// inflates and verifies. Readers keep their own position and only move forward, so going back
// needs a new one. They hold the ByteSource by reference, and it must outlive them.
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t InputBlock = 64 * 1024;
constexpr const char* Unreadable = "its bytes cannot be read";

class Stored : public EntryReader {
 public:
  Stored(ByteSource& bytes, uint64_t start, uint64_t size)
      : bytes_(bytes), start_(start), size_(size) {}
  bool Read(uint8_t* buffer, std::size_t want, std::size_t& got) override {
    // Cut to what is left: with 10 bytes in all and 8 given, a request for 4 gets 2. At the end it
    // gets 0 and still returns true.
    got = static_cast<std::size_t>(std::min<uint64_t>(want, size_ - position_));
    if (got > 0 && !ReadExactly(bytes_, start_ + position_, buffer, got)) {
      got = 0;
      return Fail(Unreadable);
    }
    // Moves only after a successful read, so a failed one leaves the position where it was.
    position_ += got;
    return true;
  }

 private:
  ByteSource& bytes_;
  uint64_t start_, size_, position_ = 0;
};

// A ZIP's file: its compressed bytes through inflate (or as they are), the
// CRC of what came out checked against the directory's at the end.
class ZipFile : public EntryReader {
 public:
  ZipFile(ByteSource& bytes, uint64_t start, const ZipEntry& entry)
      : bytes_(bytes), start_(start), entry_(entry), crc_(crc32(0, nullptr, 0)) {}
  ~ZipFile() override {
    // Only a stream that inflateInit2 accepted may be ended.
    if (inflating_) inflateEnd(&stream_);
  }
  // A z_stream owns memory that the destructor frees, so a copy would free it twice.
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  bool Init() {
    // Copy reads by `size`, while ZipEntryReader checks the bounds by `compressed`; stored data
    // needs the two equal.
    if (entry_.method == 0) return entry_.compressed == entry_.size;
    // Negative window bits mean raw deflate, without zlib's header and trailer, which is how a ZIP
    // holds it.
    inflating_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return inflating_;
  }

  bool Read(uint8_t* buffer, std::size_t want, std::size_t& got) override {
    got = 0;
    // A failure is final: the stream and the CRC cannot be picked up again from the middle.
    if (failed_) return false;
    if (!(entry_.method == 0 ? Copy(buffer, want, got) : Inflate(buffer, want, got))) {
      got = 0;
      failed_ = true;
      return false;
    }
    crc_ = crc32(crc_, buffer, static_cast<uInt>(got));
    out_ += got;
    // Checked with the last bytes, as a reader that stops at the size it
    // was told may never ask for more.
    if ((got == 0 || out_ >= entry_.size) && !Ends()) failed_ = true;
    return !failed_;
  }

 private:
  // Whether the file ends here as the directory says: no more bytes in the
  // stream, all of them there, and the CRC of them.
  bool Ends() {
    uint8_t more = 0;
    std::size_t extra = 0;
    // With the last byte given, inflate may not have met the end mark yet. Asking for one byte
    // more lets it do so: a sound stream ends and gives none, a longer one gives a byte.
    if (entry_.method != 0 && !ended_ && !Inflate(&more, 1, extra)) return false;
    const std::string stated = std::to_string(entry_.size) + " the directory states";
    if (extra != 0) return Fail("wrong size: more bytes than the " + stated);
    // Catches a stream that ended early, and one whose last read already went past the stated
    // size.
    if (out_ != entry_.size) {
      return Fail("wrong size: " + std::to_string(out_) + " bytes, not the " + stated);
    }
    if (entry_.method != 0 && !ended_) return Fail("bad deflate stream (it does not end)");
    // Compared last, so that a wrong length is reported as such and not as a CRC mismatch.
    if (crc_ != entry_.crc) return Fail("CRC mismatch");
    return true;
  }

  bool Copy(uint8_t* buffer, std::size_t want, std::size_t& got) {
    got = static_cast<std::size_t>(std::min<uint64_t>(want, entry_.size - out_));
    return got == 0 || ReadExactly(bytes_, start_ + out_, buffer, got) || Fail(Unreadable);
  }

  bool Inflate(uint8_t* buffer, std::size_t want, std::size_t& got) {
    // Runs until the request is full or the stream ends, so a count is short only at the end.
    while (got < want && !ended_) {
      if (stream_.avail_in == 0 && !Refill()) return false;
      stream_.next_out = buffer + got;
      // zlib counts in uInt, so a huge request is given in parts of at most 1 GiB.
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(want - got, 1u << 30));
      const int r = inflate(&stream_, Z_NO_FLUSH);
      got = static_cast<std::size_t>(stream_.next_out - buffer);
      if (r == Z_STREAM_END) {
        ended_ = true;
      } else if (r != Z_OK &&
                 !(r == Z_BUF_ERROR && stream_.avail_in == 0 && in_ < entry_.compressed)) {
        // A damaged stream, or one that ends before its end.
        return Fail(std::string("bad deflate stream") +
                    (stream_.msg != nullptr ? std::string(" (") + stream_.msg + ")" : ""));
      }
    }
    return true;
  }

  bool Refill() {
    const auto n =
        static_cast<std::size_t>(std::min<uint64_t>(InputBlock, entry_.compressed - in_));
    // All compressed bytes are taken, yet the stream has not ended.
    if (n == 0) return Fail("bad deflate stream (it runs on past the entry's bytes)");
    input_.resize(std::max(input_.size(), n));
    if (!ReadExactly(bytes_, start_ + in_, input_.data(), n)) return Fail(Unreadable);
    in_ += n;
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(n);
    return true;
  }

  ByteSource& bytes_;
  uint64_t start_;
  // A copy, so the caller's entry need not outlive the reader.
  ZipEntry entry_;
  // Zeroed, since inflateInit2 reads the allocator fields, and null there selects zlib's own.
  z_stream stream_{};
  bool inflating_ = false;
  bool ended_ = false;
  bool failed_ = false;
  std::vector<uint8_t> input_;
  uint64_t in_ = 0;   // compressed bytes taken
  uint64_t out_ = 0;  // bytes given
  uLong crc_;
};

}  // namespace

std::unique_ptr<EntryReader> StoredEntry(ByteSource& bytes, uint64_t start, uint64_t size) {
  return std::make_unique<Stored>(bytes, start, size);
}

bool ReadsStraight(const ZipEntry& entry) {
  // Stored (0) and deflate (8) only. ZipFile inflates whatever is not method 0, so this must be
  // asked before ZipEntryReader is used.
  return !entry.encrypted && (entry.method == 0 || entry.method == 8);
}

std::unique_ptr<EntryReader> ZipEntryReader(ByteSource& bytes, const ZipEntry& entry,
                                            std::string& fault) {
  // The header and the name it must repeat, read at once.
  std::vector<uint8_t> local(LocalHeaderSize + entry.name_size);
  if (!ReadExactly(bytes, entry.offset, local.data(), local.size()) ||
      Le32(local.data()) != LocalSignature) {
    fault = "no local header where the directory says";
    return nullptr;
  }
  // The name is compared by length and CRC, so the entry need not carry the name itself.
  if (Le16(local.data() + 26) != entry.name_size ||
      crc32(0, local.data() + LocalHeaderSize, entry.name_size) != entry.name_crc) {
    fault = "its local header does not match the directory";
    return nullptr;
  }
  // The extra field's length comes from the local header, as it may differ from the directory's.
  // At offset 100 with a name of 10 and an extra field of 28, data starts at 100 + 40 + 28 = 168.
  const uint64_t start = entry.offset + local.size() + Le16(local.data() + 28);
  // Testing `start` first keeps the subtraction from wrapping below zero, and subtracting avoids a
  // sum that could overflow.
  if (start > bytes.Size() || entry.compressed > bytes.Size() - start) {
    fault = "its bytes run past the archive's end";
    return nullptr;
  }
  auto file = std::make_unique<ZipFile>(bytes, start, entry);
  if (!file->Init()) {
    fault = entry.method == 0 ? "wrong size: stored, but its sizes differ" : "cannot be inflated";
    return nullptr;
  }
  return file;
}

}  // namespace qvd
