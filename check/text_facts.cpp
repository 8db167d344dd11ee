// Reading a text file's facts: one pass with the DOS text reader for the
// lines, one over the raw bytes for line ends and the Ctrl-Z.
#include "check/text_facts.h"

#include <limits>

#include "common/dos_text.h"
#include "common/io_errors.h"

namespace qvd {

namespace {

constexpr char CtrlZ = 0x1A;

void ScanLines(Machine& machine, std::string_view dos_name, std::size_t shown, TextFacts& facts) {
  DosTextFile file;
  facts.open_error = file.Open(machine, dos_name);
  if (!facts.found()) return;
  std::string line;
  while (!file.AtEnd()) {
    if (file.ReadLine(std::numeric_limits<std::size_t>::max(), line) != IoOk) break;
    facts.lengths.push_back(line.size());
    const std::size_t end = std::min(line.size(), shown);
    for (std::size_t i = 0; i < end; ++i) {
      const auto c = static_cast<uint8_t>(line[i]);
      if (!IsControlByte(c)) continue;
      if (facts.control_bytes++ == 0) {
        facts.control_first_line = static_cast<int64_t>(facts.lengths.size());
        facts.control_first_code = c;
      }
    }
  }
  file.Close();
}

// The file's bytes as the DOS calls give them; what was read before an error.
std::string ReadWhole(Machine& machine, std::string_view dos_name) {
  std::string text;
  int handle = 0;
  if (machine.DosOpen(dos_name, handle) != IoOk) return text;
  constexpr std::size_t Block = 64 * 1024;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + Block);
    std::size_t got = 0;
    const int code = machine.DosRead(handle, reinterpret_cast<uint8_t*>(text.data() + had), Block, got);
    text.resize(had + got);
    if (code != IoOk || got == 0) break;
  }
  machine.DosClose(handle);
  return text;
}

void ScanRawBytes(std::string_view text, TextFacts& facts) {
  facts.bytes = text.size();
  int64_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) > CtrlZ) continue;
    if (c == CtrlZ) {
      facts.ctrl_z_line = line;
      facts.bytes_after_ctrl_z = text.size() - i - 1;
      return;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++facts.crlf;
      ++i;
    } else if (c == '\r') {
      ++facts.cr;
    } else if (c == '\n') {
      ++facts.lf;
    } else {
      continue;
    }
    ++line;
  }
}

}  // namespace

bool FindDosFile(CheckMachine& machine, std::string_view dos_name, std::string& found_as) {
  int handle = 0;
  if (machine.DosOpen(dos_name, handle) != IoOk) return false;
  machine.DosClose(handle);
  found_as = machine.NameOnDisk(dos_name);
  return true;
}

TextFacts ReadTextFacts(CheckMachine& machine, std::string_view dos_name, std::size_t shown) {
  TextFacts facts;
  ScanLines(machine, dos_name, shown, facts);
  if (!facts.found()) return facts;
  facts.found_as = machine.NameOnDisk(dos_name);
  ScanRawBytes(ReadWhole(machine, dos_name), facts);
  return facts;
}

LinesOver CountLinesOver(const TextFacts& facts, std::size_t limit) {
  LinesOver over;
  for (std::size_t i = 0; i < facts.lengths.size(); ++i) {
    if (facts.lengths[i] <= limit) continue;
    if (over.count++ == 0) over.first = static_cast<int64_t>(i + 1);
  }
  return over;
}

}  // namespace qvd
