// The DOS text-file reader: blocks read through the machine, lines cut from them.
#include "common/dos_text.h"

#include <cstring>

#include "common/io_errors.h"

namespace qvd {

using dos_text::CtrlZ;

// Cuts lines from a file read one block at a time. Fill does the reading for AtEnd, ReadLine and
// ReadLineView; the bytes from pos_ to len_ are those not yet used. Once ended_ is set, by the
// physical end, Ctrl-Z, a read error or the watch, no further block is read until the next Open.
// The destructor closes a file still open and drops the result.
DosTextFile::~DosTextFile() {
  if (machine_) machine_->DosClose(handle_);
}

int DosTextFile::Open(Machine& machine, std::string_view dos_name) {
  if (machine_) Close();
  int handle = -1;
  const int code = machine.DosOpen(dos_name, handle);
  if (code != IoOk) return code;
  machine_ = &machine;
  handle_ = handle;
  error_ = 0;
  ended_ = false;
  pos_ = len_ = 0;
  // Not cleared: only the bytes a read brings are ever looked at, and a
  // cleared block would touch all its pages (the menu reads 128 bytes).
  if (!block_) block_ = std::make_unique_for_overwrite<char[]>(BlockBytes);
  return IoOk;
}

bool DosTextFile::Fill() {
  if (pos_ < len_) return true;
  if (ended_ || !machine_) return false;
  machine_->Poll();
  if (watch_ && !watch_(bytes_read_)) {
    stopped_ = ended_ = true;
    return false;
  }
  std::size_t got = 0;
  const int code =
      machine_->DosRead(handle_, reinterpret_cast<uint8_t*>(block_.get()), BlockBytes, got);
  if (code == IoOk && got > 0) {
    bytes_read_ += got;
    pos_ = 0;
    len_ = got;
    return true;
  }
  // A read of no bytes with IoOk is the physical end, and leaves error_ at 0.
  error_ = code;
  ended_ = true;
  return false;
}

bool DosTextFile::AtEnd() {
  if (!Fill()) return true;
  if (block_[pos_] == CtrlZ) {
    ended_ = true;
    // Fill looks at unread bytes before ended_, so without emptying the block the text after
    // Ctrl-Z would be read.
    pos_ = len_ = 0;
    return true;
  }
  return false;
}

int DosTextFile::ReadLine(std::size_t limit, std::string& line) {
  line.clear();
  line_length_ = 0;
  if (!machine_) return RtFileNotOpen;
  while (Fill()) {
    const char* start = block_.get() + pos_;
    const std::size_t avail = len_ - pos_;
    const std::size_t n = FindLineStop(start, avail);
    // With limit 3, "abcdef" leaves "abc" in `line` while line_length_ becomes 6.
    if (line.size() < limit) line.append(start, std::min(n, limit - line.size()));
    line_length_ += n;
    pos_ += n;
    if (n == avail) continue;  // the line goes on in the next block
    const char stop = block_[pos_];
    if (stop == CtrlZ) {
      ended_ = true;
      pos_ = len_ = 0;
      break;
    }
    ++pos_;  // the CR or the lone LF
    // The CR may be the last byte of a block: after 65535 characters and a CR, the LF opens the
    // next one, hence the second Fill.
    if (stop == '\r' && Fill() && block_[pos_] == '\n') ++pos_;
    break;
  }
  return error_;
}

int DosTextFile::ReadLineView(std::size_t limit, std::string_view& line, std::string& spill) {
  const auto keep = [&line](std::string_view whole) {
    line = whole;
    return false;
  };
  // `keep` answers false, so one line at most is taken. A count of 0 means that the line does not
  // lie whole in the block or meets a Ctrl-Z, and ReadLine copies it.
  if (machine_ && Fill() && TakeWholeLines(limit, keep) == 1) return error_;
  const int code = ReadLine(limit, spill);
  line = spill;
  return code;
}

int DosTextFile::Close() {
  if (!machine_) return RtFileNotOpen;
  const int code = machine_->DosClose(handle_);
  machine_ = nullptr;
  handle_ = -1;
  pos_ = len_ = 0;
  // A read error that ended the text early is reported here at the latest.
  if (error_ != IoOk) return error_;
  return code;
}

}  // namespace qvd
