// Fuzz target: the DOS text reader gives the lines the plain line rules
// give, with the reader's block boundary anywhere in the text and its two
// ways of reading a line mixed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dos_text.h"
#include "fuzz_machine.h"

using namespace qvd;
using namespace qvd::fuzz;

namespace {

// One long line before the input, so that the reader's first 64 KiB block
// ends `shift` bytes into the input.
std::string Padding(uint8_t shift) {
  std::string pad((64u << 10) - shift - 2, 'a');
  return pad + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t limit = data[0];              // 0 to 255 kept characters
  const uint8_t ways = data[1];                   // which read each line uses
  const bool padded = (data[2] & 1) != 0;
  std::string bytes = padded ? Padding(data[2] >> 1) : std::string();
  bytes.append(reinterpret_cast<const char*>(data + 3), size - 3);
  WriteDiskFile("TEXT.TXT", bytes);

  const std::vector<std::string> expected = DosLinesModel(bytes, limit);
  static FuzzMachine machine(DiskDir());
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
