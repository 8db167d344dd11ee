// What a DOS text file on the disk holds beyond what the menu keeps of it:
// the name it was found under, its line ends, where a Ctrl-Z ends the text,
// how many lines run past given lengths and the control bytes in the part
// that is shown. Files are read in blocks, so memory stays small whatever
// their size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check_machine.h"
#include "common/io_errors.h"

namespace qvd {

// Lines longer than a limit: how many, and the first (1-based, 0 for none).
struct LinesOver {
  int64_t count = 0;
  int64_t first = 0;
};

struct TextFacts {
  static constexpr std::size_t LengthsKept = 6;  // DISKID.QVD's lines

  int open_error = 0;                      // 0, or the DOS error number of opening it
  std::string found_as;                    // the file's own name on the disk
  uint64_t bytes = 0;                      // all of them, or those read when not whole
  bool whole = true;                       // false: reading stopped after the lines asked for
  int64_t lines = 0;                       // lines the reader reads
  std::vector<std::size_t> first_lengths;  // the first LengthsKept lines, whole
  std::vector<std::pair<std::size_t, LinesOver>> over;  // per limit asked for
  int64_t crlf = 0, lf = 0, cr = 0;                     // line ends of each kind
  int64_t ctrl_z_line = 0;          // 1-based line of the first Ctrl-Z, 0 for none
  uint64_t bytes_after_ctrl_z = 0;  // bytes the Ctrl-Z hides
  // In the first `shown` characters of lines, form feeds aside.
  int64_t control_bytes = 0;
  int64_t control_first_line = 0;  // 1-based
  uint8_t control_first_code = 0;

  bool found() const { return open_error == 0; }
  // On the disk, but not a file that opens (a FIFO, a folder, a file the
  // user may not read, an encrypted archive entry): DOS error 5.
  bool refused() const { return open_error == DosAccessDenied; }
};

// The lines over `limit`, which must be one ReadTextFacts was given.
LinesOver CountLinesOver(const TextFacts& facts, std::size_t limit);

// A byte that is no text: it shows as a PC glyph on the screen and reaches
// the printer as a control code.
inline bool IsControlByte(uint8_t c) { return c < 32 || c == 127; }

// Reads the DOS name `dos_name` of the machine's disk with the program's own
// text reader (lines as the menu reads them) and looks at its raw bytes.
// `shown` is how many characters of a line the menu keeps; `limits` the line
// lengths to count lines over. With `max_lines` 0 or more, reading stops
// once that many lines are read and more text follows (`whole` is then false).
TextFacts ReadTextFacts(CheckMachine& machine, std::string_view dos_name, std::size_t shown,
                        std::initializer_list<std::size_t> limits, int64_t max_lines = -1);

// The words for a DOS error of opening a file that is on the disk:
// "DOS error 5, access denied".
std::string DosOpenError(int code);

// Whether a DOS name names a file on the disk; its own name when it does.
bool FindDosFile(CheckMachine& machine, std::string_view dos_name, std::string& found_as);

}  // namespace qvd
