// Fuzz target: the DOS text reader gives the lines the plain line rules
// give, whatever size the pieces the disk hands over (so a block may end
// anywhere, between a CR and its LF too), with its two ways of reading a
// line mixed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dos_text.h"
#include "fuzz_machine.h"

using namespace qvd;
using namespace qvd::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t limit = data[0];  // 0 to 255 kept characters
  const uint8_t ways = data[1];       // which read each line uses
  const std::size_t piece = data[2];  // bytes a read gives at most (0: all)
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  FuzzMachine machine;
  machine.SetFile("TEXT.TXT", bytes, piece);

  const std::vector<std::string> expected = DosLinesModel(bytes, limit);
  DosTextFile file;
  Check(file.Open(machine, "TEXT.TXT") == 0, "open");
  std::size_t count = 0;
  std::string line, spill;
  while (!file.AtEnd()) {
    Check(count < expected.size(), "more lines than the rules give");
    if ((ways >> (count % 8)) & 1) {
      std::string_view view;
      Check(file.ReadLineView(limit, view, spill) == 0, "read");
      line.assign(view);
    } else {
      Check(file.ReadLine(limit, line) == 0, "read");
    }
    Check(line == expected[count], "a line differs from the rules");
    ++count;
  }
  Check(count == expected.size(), "fewer lines than the rules give");
  Check(file.ReadLine(limit, line) == 0 && line.empty(), "past the end: an empty line");
  Check(file.Close() == 0, "close");
  return 0;
}
