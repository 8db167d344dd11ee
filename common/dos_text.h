// Reading DOS text files: CR (or a lone LF) ends a line, an LF right after a
// CR belongs to it, Ctrl-Z or the physical end ends the text, and a line longer
// than the caller keeps is cut while the rest of it is skipped unread into
// memory. The file is read in large blocks through the machine's DOS calls;
// no call is made per line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace qvd {

// The index of the first CR, LF or Ctrl-Z in `text`, or `size` when there is
// none.
std::size_t FindLineStop(const char* text, std::size_t size);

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

  // The whole length of the line last read, the part skipped included.
  std::size_t LineLength() const { return line_length_; }

  // True at the physical end of the file or at a Ctrl-Z.
  bool AtEnd();

  // Closes the file. Returns 0 or the runtime's error code, including that of
  // a read error which AtEnd took for the end of the text.
  int Close();

  bool IsOpen() const { return machine_ != nullptr; }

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
};

}  // namespace qvd
