#include "common/dos_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/io_errors.h"
#include "platform/dos_files.h"

namespace qvd {

namespace {
constexpr char CtrlZ = 0x1A;
}

DosTextFile::~DosTextFile() {
  if (fd_ >= 0) ::close(fd_);
}

int DosTextFile::Open(Machine& machine, std::string_view dos_name) {
  if (fd_ >= 0) Close();
  int fd = -1;
  const int code = DosOpenRead(machine.DiskDir(), dos_name, fd);
  if (code != IoOk) return code;
  fd_ = fd;
  error_ = 0;
  ended_ = false;
  pos_ = len_ = 0;
  if (!block_) block_ = std::make_unique<char[]>(BlockBytes);
  return IoOk;
}

bool DosTextFile::Fill() {
  if (pos_ < len_) return true;
  if (ended_ || fd_ < 0) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, block_.get(), BlockBytes);
    if (got > 0) {
      pos_ = 0;
      len_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = RtDiskReadError;
    ended_ = true;
    return false;
  }
}

bool DosTextFile::AtEnd() {
  if (!Fill()) return true;
  if (block_[pos_] == CtrlZ) {
    ended_ = true;
    pos_ = len_ = 0;
    return true;
  }
  return false;
}

int DosTextFile::ReadLine(std::size_t limit, std::string& line) {
  line.clear();
  if (fd_ < 0) return RtFileNotOpen;
  while (Fill()) {
    const char* start = block_.get() + pos_;
    const std::size_t avail = len_ - pos_;
    std::size_t n = 0;
    while (n < avail && start[n] != '\r' && start[n] != '\n' && start[n] != CtrlZ) ++n;
    if (line.size() < limit) line.append(start, std::min(n, limit - line.size()));
    pos_ += n;
    if (n == avail) continue;  // the line goes on in the next block
    const char stop = block_[pos_];
    if (stop == CtrlZ) {
      ended_ = true;
      pos_ = len_ = 0;
      break;
    }
    ++pos_;  // the CR or the lone LF
    if (stop == '\r' && Fill() && block_[pos_] == '\n') ++pos_;
    break;
  }
  return error_;
}

int DosTextFile::Close() {
  if (fd_ < 0) return RtFileNotOpen;
  const int rc = ::close(fd_);
  fd_ = -1;
  pos_ = len_ = 0;
  return rc == 0 ? IoOk : RtDiskReadError;
}

}  // namespace qvd
