// A disk as the DOS file calls see it: files opened by DOS name, read as streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvd {

// What the hosted PC's DOS file services read from: a folder, an archive or a
// floppy image. Names are DOS names (any case, "\" or "/" between folders).
// Open answers with DOS error numbers (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied); Read and Close with the runtime's
// codes (100 read error).
class DiskSource {
 public:
  virtual ~DiskSource() = default;
  // Opens a file for reading: 0 and a handle, or a DOS error number.
  virtual int Open(std::string_view dos_name, int& handle) = 0;
  // Reads at most `want` bytes into `buffer`: 0 and the count in `got` (0 at
  // the end of the file), or the runtime's error code.
  virtual int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) = 0;
  // Closes a handle: 0, or the runtime's error code.
  virtual int Close(int handle) = 0;
  // What the last read that failed found damaged in the disk's own bytes
  // (an archive's file whose CRC or compressed stream does not hold): the
  // file and what is wrong with it, "README.TXT: CRC mismatch"; empty while
  // no read has failed so. Asked after a read error, to name it; a disk
  // whose bytes carry no such check never finds any.
  virtual std::string Damage() const { return {}; }
};

}  // namespace qvd
