// Fuzz target: the README loader keeps the file's lines, cut to 78
// characters, in order and linked both ways; with little memory it keeps
// the first lines and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "fuzz_machine.h"
#include "screen/screen.h"
#include "viewer/line_list.h"

using namespace qvd;
using namespace qvd::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzMachine machine;
  machine.SetFile("README.TXT", bytes);
  // The first byte picks the memory: from a few hundred bytes to plenty.
  const bool small = data[0] < 128;
  machine.heap_limit = small ? std::size_t{data[0]} * 64 : 64u << 20;
  Display display(machine);
  ViewerState v;
  InitConsole(display);
  InitScreen(display);
  LoadLines(display, v, "README.TXT");

  std::vector<std::string> expected = DosLinesModel(bytes, 255);
  Check(v.TotalLines >= 0 && static_cast<std::size_t>(v.TotalLines) <= expected.size(),
        "more lines than the file has");
  if (!small) Check(static_cast<std::size_t>(v.TotalLines) == expected.size(), "lines lost");
  int64_t n = 0;
  const LineNode* prev = nullptr;
  for (const LineNode* node = v.FirstLine; node; node = node->Next) {
    Check(node->Prev == prev, "back link");
    Check(node->LineNo == n, "line number");
    Check(node->Text() == std::string_view(expected[n]).substr(0, 78), "line text");
    prev = node;
    ++n;
  }
  Check(n == v.TotalLines && v.LastLine == prev && v.TopLine == v.FirstLine, "list ends");
  ReleaseLines(v);
  return 0;
}
