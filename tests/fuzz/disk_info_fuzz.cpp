// Fuzz target: the start-up on any DISKID.QVD, through the title and menu
// boxes to the first key wait. The six fields are the first six lines by
// the line rules, each cut to 255 (the second heading padded).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"
#include "shell/program.h"

using namespace qvd;
using namespace qvd::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FuzzMachine machine;
  machine.SetFile("DISKID.QVD", bytes);
  Program p(machine);
  try {
    RunProgram(p);
  } catch (const KeysRanOut&) {
    // the menu waits for its first key
  } catch (const ProgramEnded&) {
    Check(false, "the start-up ended the program");
  }
  std::vector<std::string> lines = DosLinesModel(bytes, 255);
  lines.resize(6);
  lines[1] = ("  " + lines[1] + "  ").substr(0, 255);
  const DiskInfo& d = p.shell.Disk;
  const std::string* fields[] = {&d.Heading1,   &d.Heading2,     &d.Heading3,
                                 &d.ReadmeName, &d.StartCommand, &d.ManualName};
  for (int i = 0; i < 6; ++i) Check(*fields[i] == lines[i], "a field differs from its line");
  return 0;
}
