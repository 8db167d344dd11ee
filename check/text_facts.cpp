// Reading a text file's facts: one pass with the DOS text reader for the
// lines, one over the raw bytes for line ends and the Ctrl-Z, both in blocks.
#include "check/text_facts.h"

#include <memory>

#include "common/dos_text.h"
#include "common/io_errors.h"

namespace qvd {

namespace {

constexpr char CtrlZ = 0x1A;
constexpr uint8_t FormFeed = 0x0C;  // judged by the pages it makes, not as a code
constexpr std::size_t BlockBytes = 64 * 1024;

void CountLine(std::size_t length, TextFacts& facts) {
  ++facts.lines;
  if (facts.first_lengths.size() < TextFacts::LengthsKept) facts.first_lengths.push_back(length);
  for (auto& [limit, over] : facts.over) {
    if (length > limit && over.count++ == 0) over.first = facts.lines;
  }
}

void ScanLines(Machine& machine, std::string_view dos_name, std::size_t shown, int64_t max_lines,
               TextFacts& facts) {
  DosTextFile file;
  facts.open_error = file.Open(machine, dos_name);
  if (!facts.found()) return;
  std::string spill;
  std::string_view line;
  while (!file.AtEnd()) {
    if (facts.lines == max_lines) {
      facts.whole = false;
      break;
    }
    if (file.ReadLineView(shown, line, spill) != IoOk) break;
    CountLine(file.LineLength(), facts);
    for (const char ch : line) {
      const auto c = static_cast<uint8_t>(ch);
      if (!IsControlByte(c) || c == FormFeed) continue;
      if (facts.control_bytes++ == 0) {
        facts.control_first_line = facts.lines;
        facts.control_first_code = c;
      }
    }
  }
  file.Close();
}

// The raw bytes as the DOS calls give them, block by block: line ends of
// each kind and the first Ctrl-Z. Stops after `max_lines` line ends when
// that is 0 or more, else at the end or a read error.
void ScanRawBytes(Machine& machine, std::string_view dos_name, int64_t max_lines,
                  TextFacts& facts) {
  int handle = 0;
  if (machine.DosOpen(dos_name, handle) != IoOk) return;
  const auto block = std::make_unique<char[]>(BlockBytes);
  int64_t ends = 0;
  bool after_cr = false;  // the last byte seen was a CR
  bool stopped = max_lines == 0;
  while (!stopped) {
    machine.Poll();
    std::size_t got = 0;
    const int code =
        machine.DosRead(handle, reinterpret_cast<uint8_t*>(block.get()), BlockBytes, got);
    if (code != IoOk || got == 0) break;
    if (facts.ctrl_z_line != 0) {  // only counting what the Ctrl-Z hides
      facts.bytes += got;
      facts.bytes_after_ctrl_z += got;
      continue;
    }
    std::size_t i = 0;
    if (after_cr) {
      after_cr = false;
      if (block[0] == '\n') {
        ++facts.crlf;
        i = 1;
      } else {
        ++facts.cr;
      }
      stopped = ends == max_lines;
    }
    while (i < got && !stopped) {
      i += FindLineStop(block.get() + i, got - i);
      if (i == got) break;
      const char c = block[i++];
      if (c == CtrlZ) {
        facts.ctrl_z_line = ends + 1;
        facts.bytes_after_ctrl_z = got - i;
        break;
      }
      ++ends;
      if (c == '\n') {
        ++facts.lf;
      } else if (i == got) {
        after_cr = true;  // an LF may start the next block
        continue;
      } else if (block[i] == '\n') {
        ++facts.crlf;
        ++i;
      } else {
        ++facts.cr;
      }
      stopped = ends == max_lines;
    }
    facts.bytes += stopped ? i : got;
  }
  if (after_cr) ++facts.cr;
  machine.DosClose(handle);
}

}  // namespace

std::string DosOpenError(int code) {
  const std::string number = "DOS error " + std::to_string(code);
  switch (code) {
    case DosTooManyOpenFiles: return number + ", too many open files";
    case DosAccessDenied: return number + ", access denied";
    default: return number;
  }
}

bool FindDosFile(CheckMachine& machine, std::string_view dos_name, std::string& found_as) {
  if (machine.OpenError(dos_name) != IoOk) return false;
  found_as = machine.NameOnDisk(dos_name);
  return true;
}

TextFacts ReadTextFacts(CheckMachine& machine, std::string_view dos_name, std::size_t shown,
                        std::initializer_list<std::size_t> limits, int64_t max_lines) {
  TextFacts facts;
  for (const std::size_t limit : limits) facts.over.push_back({limit, {}});
  ScanLines(machine, dos_name, shown, max_lines, facts);
  if (facts.refused()) facts.found_as = machine.NameOnDisk(dos_name);
  if (!facts.found()) return facts;
  facts.found_as = machine.NameOnDisk(dos_name);
  ScanRawBytes(machine, dos_name, facts.whole ? -1 : max_lines, facts);
  return facts;
}

LinesOver CountLinesOver(const TextFacts& facts, std::size_t limit) {
  for (const auto& [asked, over] : facts.over) {
    if (asked == limit) return over;
  }
  return {};
}

}  // namespace qvd
