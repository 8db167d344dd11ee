// For the printer tests: the printing program's manual sample as LPT1 bytes,
// and what poppler's tools read back from a PDF.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvd::printer_test {

inline std::string ManualLine(int n) { return "Manual line " + std::to_string(n); }

// The bytes the program sends for a 130-line manual: 60 lines, FF CR LF,
// 57 lines, FF CR LF, the last 13 lines, an empty line, FF CR LF; DC2
// (normal pitch) before every line.
inline std::string ManualBytes() {
  std::string bytes;
  for (int n = 1; n <= 130; ++n) {
    bytes += "\x12" + ManualLine(n) + "\r\n";
    if (n == 60 || n == 117) bytes += "\x0C\r\n";
  }
  return bytes + "\r\n\x0C\r\n";
}

// The manual's lines page by page.
inline std::vector<std::vector<std::string>> ManualPages() {
  std::vector<std::vector<std::string>> pages(3);
  for (int n = 1; n <= 130; ++n) pages[n <= 60 ? 0 : n <= 117 ? 1 : 2].push_back(ManualLine(n));
  return pages;
}

// A command's standard output.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The text lines of each page (pdftotext -layout), blank lines left out and
// the margin and trailing blanks trimmed.
inline std::vector<std::vector<std::string>> PdfPageLines(const std::filesystem::path& pdf) {
  const std::string text = Output("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else if (c == '\n') {
      const auto first = line.find_first_not_of(' ');
      if (first != std::string::npos) {
        pages.back().push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
      }
      line.clear();
    } else {
      line += c;
    }
  }
  if (pages.back().empty()) pages.pop_back();  // after the last page's FF
  return pages;
}

inline int PdfPageCount(const std::filesystem::path& pdf) {
  const std::string info = Output("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

}  // namespace qvd::printer_test
