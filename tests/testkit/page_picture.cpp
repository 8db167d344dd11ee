// Screen pages as small pictures of text and attribute letters.
#include "page_picture.h"

#include "pc/machine.h"

namespace qvd {

namespace {

std::string TrimRight(std::string s, char blank) {
  while (!s.empty() && s.back() == blank) s.pop_back();
  return s;
}

char AttrLetter(uint8_t attr) {
  switch (attr) {
    case 0x07: return '.';
    case 0x0F: return 'w';
    case 0x70: return 'r';
    case 0x7F: return 'R';
    case 0x00: return '0';
    default: return '?';
  }
}

}  // namespace

uint8_t CharAt(const uint8_t* page, int row, int col) {
  // Rows and columns count from 1 and a cell takes two bytes, the character first: row 1, column 3
  // lies at offset 4 and its attribute at 5. The caller keeps both in range.
  return page[(row - 1) * RowBytes + (col - 1) * 2];
}
uint8_t AttrAt(const uint8_t* page, int row, int col) {
  return page[(row - 1) * RowBytes + (col - 1) * 2 + 1];
}

std::string PageAttrs(const uint8_t* page, int from, int to) {
  std::string out;
  for (int row = from; row <= to; ++row) {
    std::string letters;
    for (int col = 1; col <= PageColumns; ++col) letters += AttrLetter(AttrAt(page, row, col));
    // A row wholly of 07h trims to nothing but still gets its newline, so the picture keeps one
    // line per row.
    out += TrimRight(letters, '.');
    out += '\n';
  }
  return out;
}

}  // namespace qvd
