// The DOS text-file reader: blocks read through the machine, lines cut from them.
#include "common/dos_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/io_errors.h"

namespace qvd {

namespace {

constexpr char CtrlZ = 0x1A;

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == CtrlZ; }

}  // namespace

// Loading a large README spends most of its time here, so it looks at
// 16 bytes a step where the processor can.
std::size_t FindLineStop(const char* text, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eof = _mm_set1_epi8(CtrlZ);
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                      _mm_cmpeq_epi8(chunk, eof));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < size && !IsLineStop(text[i])) ++i;
  return i;
}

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
  if (!block_) block_ = std::make_unique<char[]>(BlockBytes);
  return IoOk;
}

bool DosTextFile::Fill() {
  if (pos_ < len_) return true;
  if (ended_ || !machine_) return false;
  machine_->Poll();
  std::size_t got = 0;
  const int code = machine_->DosRead(handle_, reinterpret_cast<uint8_t*>(block_.get()), BlockBytes, got);
  if (code == IoOk && got > 0) {
    pos_ = 0;
    len_ = got;
    return true;
  }
  error_ = code;
  ended_ = true;
  return false;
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
  line_length_ = 0;
  if (!machine_) return RtFileNotOpen;
  while (Fill()) {
    const char* start = block_.get() + pos_;
    const std::size_t avail = len_ - pos_;
    const std::size_t n = FindLineStop(start, avail);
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
    if (stop == '\r' && Fill() && block_[pos_] == '\n') ++pos_;
    break;
  }
  return error_;
}

int DosTextFile::ReadLineView(std::size_t limit, std::string_view& line, std::string& spill) {
  if (machine_ && Fill()) {
    const char* start = block_.get() + pos_;
    const std::size_t avail = len_ - pos_;
    const std::size_t n = FindLineStop(start, avail);
    // The line, its stop and the byte after the stop (a possible LF) are all
    // in this block: the line can be read where it lies.
    if (n + 1 < avail && start[n] != CtrlZ) {
      line = std::string_view(start, std::min(n, limit));
      line_length_ = n;
      pos_ += n + 1;
      if (start[n] == '\r' && start[n + 1] == '\n') ++pos_;
      return error_;
    }
  }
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
