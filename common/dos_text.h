// Reading DOS text files: CR (or a lone LF) ends a line, an LF right after a
// CR belongs to it, Ctrl-Z or the physical end ends the text, and a line longer
// than the caller keeps is cut while the rest of it is skipped unread into
// memory. The file is read in large blocks through the machine's DOS calls;
// no call is made per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/machine.h"

namespace qvd {

namespace dos_text {

constexpr char CtrlZ = 0x1A;

inline bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == CtrlZ; }

// The index of the first CR, LF or Ctrl-Z in `text`, or `size` when there is
// none. Loading a large README spends much of its time here, so it looks at
// 32 bytes a step where the processor can. CR, LF and Ctrl-Z are among the
// lowest codes: one unsigned comparison finds every byte up to Ctrl-Z, and
// only those (a tab, say) are looked at one by one.
inline std::size_t FindLineStop(const char* text, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(CtrlZ);
  for (; i + 32 <= size; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
    const __m128i low_a = _mm_cmpeq_epi8(_mm_min_epu8(a, highest), a);
    const __m128i low_b = _mm_cmpeq_epi8(_mm_min_epu8(b, highest), b);
    auto low = static_cast<unsigned>(_mm_movemask_epi8(low_a)) |
               static_cast<unsigned>(_mm_movemask_epi8(low_b)) << 16;
    for (; low != 0; low &= low - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(low));
      if (IsLineStop(text[at])) return at;
    }
  }
#endif
  while (i < size && !IsLineStop(text[i])) ++i;
  return i;
}

}  // namespace dos_text

using dos_text::FindLineStop;

class DosTextFile {
 public:
  DosTextFile() = default;
  ~DosTextFile();
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;

  // Opens a DOS name in the machine's current directory. Returns 0 or the
  // DOS error number.
  int Open(Machine& machine, std::string_view dos_name);

  // Reads one line, keeping at most `limit` characters in `line`. Past the
  // end it gives empty lines. Returns 0 or the runtime's read error code.
  int ReadLine(std::size_t limit, std::string& line);

  // The same, without copying the line when it lies whole in the block read:
  // `line` then views the block, valid until the next read; otherwise it
  // views `spill`, which holds the line.
  int ReadLineView(std::size_t limit, std::string_view& line, std::string& spill);

  // Hands `take` every further line that lies whole in the block already
  // read, as ReadLineView would give it, and stops when `take` answers false
  // or at the first line that does not (one that goes on in the next block,
  // or a Ctrl-Z): the caller goes on from there with AtEnd and ReadLineView.
  // It reads nothing, so nothing can fail; the views are valid until the
  // next read. Returns the number of lines handed over.
  template <typename Take>
  std::size_t TakeWholeLines(std::size_t limit, Take&& take);

  // The whole length of the line last read, the part skipped included.
  std::size_t LineLength() const { return line_length_; }

  // True at the physical end of the file or at a Ctrl-Z, and after a read
  // error, which ReadError then gives.
  bool AtEnd();

  // The runtime's error code of a read that failed, else 0: a caller that
  // stops at AtEnd stops the program here, at the read.
  int ReadError() const { return error_; }

  // Closes the file. Returns 0 or the runtime's error code, including that of
  // a read error which AtEnd took for the end of the text.
  int Close();

  bool IsOpen() const { return machine_ != nullptr; }

  // Asked before each block is read, with the bytes read so far: false
  // stops the reading there, as if the text had ended (Stopped tells).
  using Watch = std::function<bool(uint64_t bytes_read)>;
  void SetWatch(Watch watch) { watch_ = std::move(watch); }
  bool Stopped() const { return stopped_; }

 private:
  // Makes at least one unread byte available unless the text has ended.
  // Returns false at the end; `error_` holds a read error.
  bool Fill();

  static constexpr std::size_t BlockBytes = 64 * 1024;
  Machine* machine_ = nullptr;  // set while a file is open; polled between blocks
  int handle_ = -1;
  int error_ = 0;
  bool ended_ = false;  // physical end or Ctrl-Z seen
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t line_length_ = 0;
  uint64_t bytes_read_ = 0;
  Watch watch_;
  bool stopped_ = false;
};

template <typename Take>
std::size_t DosTextFile::TakeWholeLines(std::size_t limit, Take&& take) {
  const char* const block = block_.get();
  std::size_t taken = 0;
  while (pos_ + 1 < len_) {
    const char* start = block + pos_;
    const std::size_t avail = len_ - pos_;
    const std::size_t n = dos_text::FindLineStop(start, avail);
    // The line, its stop and the byte after the stop (a possible LF) must
    // all be in this block.
    if (n + 1 >= avail || start[n] == dos_text::CtrlZ) break;
    pos_ += n + 1;
    if (start[n] == '\r' && start[n + 1] == '\n') ++pos_;
    ++taken;
    line_length_ = n;
    if (!take(std::string_view(start, n < limit ? n : limit))) break;
  }
  return taken;
}

}  // namespace qvd
