// The generated inputs: README files of numbered lines and a disk folder for
// each, in a temporary folder that is removed at the end.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// A README of `lines` CR LF lines, each `width` characters: the line number
// in `digits` digits, a space, then letters (no two lines alike).
struct TextFile {
  std::string path;
  size_t lines = 0;
  size_t width = 0;
  size_t digits = 0;
  size_t bytes = 0;
  // The text that starts line n on the screen.
  std::string LineTag(size_t n) const;
};

TextFile WriteTextFile(const std::string& path, size_t lines, size_t width, size_t digits);
// The number of lines of `width` characters that fit in `bytes` bytes.
size_t LinesForSize(size_t bytes, size_t width);

// A disk folder `dir` with DISKID.QVD naming README.TXT, and the README as a
// hard link to (or copy of) `readme`.
bool MakeDisk(const std::string& dir, const TextFile& readme);

}  // namespace bench
