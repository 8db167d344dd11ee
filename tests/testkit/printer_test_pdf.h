// For the printer tests: the printing program's manual sample as LPT1 bytes,
// and what poppler's tools read back from a PDF.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

struct PdfWord {
  double x_min, y_min, x_max, y_max;
  std::string text;
};

inline std::string Unescaped(std::string text) {
  static const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                                 {"&quot;", "\""}, {"&apos;", "'"},
                                                                 {"&#39;", "'"},   {"&amp;", "&"}};
  for (const auto& [entity, c] : entities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::strlen(entity), c);
    }
  }
  return text;
}

inline std::size_t Utf8Length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The words pdftotext -bbox finds, page by page, in lines from the top, each
// line's words from the left.
inline std::vector<std::vector<std::vector<PdfWord>>> PdfPageWords(
    const std::filesystem::path& pdf) {
  const std::string html = Output("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  // The value of attribute `name` in the tag at `at`.
  const auto value = [&html](std::size_t at, const char* name) {
    const std::size_t from = html.find(std::string(name) + "=\"", at) + std::strlen(name) + 2;
    return std::stod(html.substr(from, html.find('"', from) - from));
  };
  std::vector<std::vector<PdfWord>> words;
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    if (html.compare(at, 6, "<page ") == 0) {
      words.emplace_back();
    } else if (html.compare(at, 6, "<word ") == 0) {
      const std::size_t text = html.find('>', at) + 1;
      words.back().push_back({value(at, "xMin"), value(at, "yMin"), value(at, "xMax"),
                              value(at, "yMax"),
                              Unescaped(html.substr(text, html.find("</word>", text) - text))});
    }
  }
  std::vector<std::vector<std::vector<PdfWord>>> pages;
  for (auto& page : words) {
    std::sort(page.begin(), page.end(), [](const PdfWord& a, const PdfWord& b) {
      return std::lround(a.y_min) != std::lround(b.y_min) ? a.y_min < b.y_min : a.x_min < b.x_min;
    });
    pages.emplace_back();
    for (std::size_t i = 0; i < page.size(); ++i) {
      if (i == 0 || std::lround(page[i].y_min) != std::lround(page[i - 1].y_min)) {
        pages.back().emplace_back();
      }
      pages.back().back().push_back(page[i]);
    }
  }
  return pages;
}

// The text lines of each page, each line from its first glyph on, the gaps
// between words counted in the cells of the word before.
inline std::vector<std::vector<std::string>> PdfPageLines(const std::filesystem::path& pdf) {
  std::vector<std::vector<std::string>> pages;
  for (const auto& page : PdfPageWords(pdf)) {
    pages.emplace_back();
    for (const auto& line : page) {
      std::string text;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) {
          const PdfWord& before = line[i - 1];
          const double cell = (before.x_max - before.x_min) / Utf8Length(before.text);
          const long gap = std::lround((line[i].x_min - before.x_max) / cell);
          text.append(static_cast<std::size_t>(std::max(gap, 1L)), ' ');
        }
        text += line[i].text;
      }
      pages.back().push_back(text);
    }
  }
  return pages;
}

inline int PdfPageCount(const std::filesystem::path& pdf) {
  const std::string info = Output("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

}  // namespace qvd::printer_test
