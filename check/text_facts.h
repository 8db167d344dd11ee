// What a DOS text file on the disk holds beyond what the menu keeps of it:
// the name it was found under, its line ends, where a Ctrl-Z ends the text,
// each line's whole length and the control bytes in the part that is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_machine.h"

namespace qvd {

struct TextFacts {
  int open_error = 0;        // 0, or the DOS error number of opening it
  std::string found_as;      // the file's own name on the disk
  uint64_t bytes = 0;
  std::vector<std::size_t> lengths;  // every line the reader reads, whole
  int64_t crlf = 0, lf = 0, cr = 0;  // line ends of each kind
  int64_t ctrl_z_line = 0;           // 1-based line of the first Ctrl-Z, 0 for none
  uint64_t bytes_after_ctrl_z = 0;   // bytes the Ctrl-Z hides
  int64_t control_bytes = 0;         // in the first `shown` characters of lines
  int64_t control_first_line = 0;    // 1-based
  uint8_t control_first_code = 0;

  bool found() const { return open_error == 0; }
};

// Lines longer than a limit: how many, and the first (1-based, 0 for none).
struct LinesOver {
  int64_t count = 0;
  int64_t first = 0;
};
LinesOver CountLinesOver(const TextFacts& facts, std::size_t limit);

// A byte that is no text: it shows as a PC glyph on the screen and reaches
// the printer as a control code.
inline bool IsControlByte(uint8_t c) { return c < 32 || c == 127; }

// Reads the DOS name `dos_name` of the machine's disk with the program's own
// text reader (lines as the menu reads them, here kept whole) and looks at
// its raw bytes. `shown` is how many characters of a line the menu keeps.
TextFacts ReadTextFacts(CheckMachine& machine, std::string_view dos_name, std::size_t shown);

// Whether a DOS name names a file on the disk; its own name when it does.
bool FindDosFile(CheckMachine& machine, std::string_view dos_name, std::string& found_as);

}  // namespace qvd
