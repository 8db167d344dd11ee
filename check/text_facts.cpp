// Reading a text file's facts: one pass with the DOS text reader for the
// lines, one over the raw bytes for line ends and the Ctrl-Z.
#include "check/text_facts.h"

#include <fstream>
#include <limits>

#include "common/dos_text.h"
#include "common/io_errors.h"
#include "host/disk/folder_source.h"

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

std::string ReadWhole(const std::filesystem::path& path) {
  std::string text;
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!in || ec) return text;
  text.resize(size);
  in.read(text.data(), static_cast<std::streamsize>(size));
  text.resize(static_cast<std::size_t>(in.gcount()));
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

bool FindDosFile(Machine& machine, std::string_view dos_name, std::string& found_as) {
  std::filesystem::path path;
  if (DosResolve(machine.DiskDir(), dos_name, path) != IoOk) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  found_as = path.filename().string();
  return true;
}

TextFacts ReadTextFacts(Machine& machine, std::string_view dos_name, std::size_t shown) {
  TextFacts facts;
  ScanLines(machine, dos_name, shown, facts);
  if (!facts.found()) return facts;
  std::filesystem::path path;
  if (DosResolve(machine.DiskDir(), dos_name, path) != IoOk) return facts;
  facts.found_as = path.filename().string();
  ScanRawBytes(ReadWhole(path), facts);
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
