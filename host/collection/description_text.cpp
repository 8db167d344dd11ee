// The text rules of disk descriptions and of text files.
#include "host/collection/description_text.h"

#include <algorithm>
#include <cctype>

namespace qvd {

namespace {

constexpr char Esc = 0x1B;
constexpr char CtrlZ = 0x1A;
constexpr std::size_t DizMaxLines = 10;
constexpr std::size_t DizMaxWidth = 45;

// The length of the escape sequence that starts at `at` (an ESC), or 0 when
// the ESC starts none. A control sequence (ESC [) runs to its final byte, or
// to the end when it is cut; ESC and one byte of 30h to 7Eh is one of the
// two-byte sequences (ESC c, a terminal's reset, among them).
std::size_t SequenceAt(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size()) return 0;
  const auto next = static_cast<unsigned char>(bytes[at + 1]);
  if (next == '[') {
    std::size_t i = at + 2;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1 - at;
      if (c < 0x20 || c > 0x3F) return i - at;  // broken off: what came is dropped
      ++i;
    }
    return i - at;
  }
  if (next >= 0x30 && next <= 0x7E) return 2;
  return 0;
}

std::string_view TrimmedLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The raw lines of a DOS text: split at CR LF, CR or LF, up to Ctrl-Z.
std::vector<std::string_view> RawLines(std::string_view bytes) {
  if (const std::size_t z = bytes.find(CtrlZ); z != std::string_view::npos)
    bytes = bytes.substr(0, z);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Blank lines at both ends go; the rest are cut and counted.
std::vector<std::string> Tidied(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const auto first =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
  lines.erase(lines.begin(), first);
  if (lines.size() > DescriptionMaxLines) lines.resize(DescriptionMaxLines);
  for (std::string& line : lines) {
    if (line.size() > DescriptionLineWidth) line.resize(DescriptionLineWidth);
  }
  return lines;
}

}  // namespace

std::string WithoutAnsi(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t skip = bytes[i] == Esc ? SequenceAt(bytes, i) : 0;
    if (skip > 0) {
      i += skip;
    } else {
      out += bytes[i++];
    }
  }
  return out;
}

bool HasAnsi(std::string_view bytes) {
  for (std::size_t i = bytes.find(Esc); i != std::string_view::npos; i = bytes.find(Esc, i + 1)) {
    if (SequenceAt(bytes, i) > 0) return true;
  }
  return false;
}

std::vector<std::string> DescriptionLines(std::string_view bytes) {
  const std::string plain = WithoutAnsi(bytes);
  std::vector<std::string> lines;
  for (std::string_view raw : RawLines(plain)) {
    const std::string_view line = TrimmedRight(raw);
    if (lines.empty() && line.empty()) continue;
    lines.emplace_back(line);
    if (lines.size() == DescriptionMaxLines) break;
  }
  return Tidied(std::move(lines));
}

std::vector<std::string> FilesBbsLines(std::string_view files_bbs, std::string_view file_name) {
  const std::string plain = WithoutAnsi(files_bbs);
  std::vector<std::string> found;
  bool in_entry = false;
  for (std::string_view raw : RawLines(plain)) {
    const bool continued = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t' || raw[0] == '|');
    if (in_entry && continued) {
      std::string_view rest = TrimmedLeft(raw);
      if (!rest.empty() && rest[0] == '|') rest = TrimmedLeft(rest.substr(1));
      found.emplace_back(TrimmedRight(rest));
      continue;
    }
    if (in_entry) break;
    const std::size_t name_end = raw.find_first_of(" \t");
    if (continued || !SameName(raw.substr(0, name_end), file_name)) continue;
    in_entry = true;
    const std::string_view rest =
        name_end == std::string_view::npos ? std::string_view() : raw.substr(name_end);
    found.emplace_back(TrimmedRight(TrimmedLeft(rest)));
  }
  return Tidied(std::move(found));
}

bool LooksLikeText(std::string_view sample) {
  std::size_t odd = 0;
  std::size_t line = 0;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const auto c = static_cast<unsigned char>(sample[i]);
    if (c == 0) return false;
    if (c == '\r' || c == '\n') {
      line = 0;
      continue;
    }
    if (c == static_cast<unsigned char>(CtrlZ) &&
        sample.find_first_not_of(CtrlZ, i) == std::string_view::npos) {
      break;  // the DOS end of a text, and nothing but more of it after
    }
    longest = std::max(longest, ++line);
    if (c < 0x20 && c != '\t' && c != '\f' && c != Esc) ++odd;
    if (c == 0x7F || c == 0xFF) ++odd;
  }
  // One odd byte in twenty at most, and no line longer than a DOS text line
  // keeps (a file of one long line is data).
  return odd * 20 <= sample.size() && longest <= 255;
}

bool IsDosProgramName(std::string_view name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return false;
  const std::string_view ext = name.substr(name.size() - 3);
  return SameName(ext, "COM") || SameName(ext, "EXE") || SameName(ext, "BAT");
}

std::vector<std::string> DizConventionNotes(std::string_view bytes) {
  std::vector<std::string> notes;
  std::vector<std::string_view> lines = RawLines(bytes);
  while (!lines.empty() && TrimmedRight(lines.back()).empty()) lines.pop_back();
  if (lines.size() > DizMaxLines) {
    notes.push_back(std::to_string(lines.size()) + " lines (at most " +
                    std::to_string(DizMaxLines) + ")");
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t width = TrimmedRight(WithoutAnsi(lines[i])).size();
    if (width > DizMaxWidth) {
      notes.push_back("line " + std::to_string(i + 1) + " has " + std::to_string(width) +
                      " characters (at most " + std::to_string(DizMaxWidth) + ")");
    }
  }
  if (HasAnsi(bytes)) notes.emplace_back("ANSI escape sequences");
  const std::string plain = WithoutAnsi(bytes);
  if (std::any_of(plain.begin(), plain.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || (u < 0x20 && u != '\r' && u != '\n' && u != '\t' && c != CtrlZ);
      })) {
    notes.emplace_back("bytes outside ASCII");
  }
  return notes;
}

std::vector<std::string> ProgramsNamed(const std::vector<std::string>& lines) {
  std::vector<std::string> named;
  for (const std::string& line : lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      const auto is_name = [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '$' || c == '~' ||
               c == '!';
      };
      if (!is_name(static_cast<unsigned char>(line[i]))) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && is_name(static_cast<unsigned char>(line[end]))) ++end;
      std::string word = line.substr(i, end - i);
      while (!word.empty() && word.back() == '.') word.pop_back();  // the end of a sentence
      const std::size_t dot = word.find('.');
      if (IsDosProgramName(word) && dot != 0 && dot <= 8 && dot == word.size() - 4) {
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::find(named.begin(), named.end(), word) == named.end()) named.push_back(word);
      }
      i = end;
    }
  }
  return named;
}

}  // namespace qvd
