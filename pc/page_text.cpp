// A text page's rows as text.
#include "pc/page_text.h"

#include "pc/cp437.h"
#include "pc/machine.h"

namespace qvd {

namespace {

bool Blank(uint8_t code) { return Cp437ToUnicode(code) == U' '; }

// The number of cells of a row up to its last that is not blank.
int RowLength(const uint8_t* page, int row) {
  const uint8_t* cells = page + (row - 1) * RowBytes;
  int length = PageColumns;
  while (length > 0 && Blank(cells[(length - 1) * 2])) --length;
  return length;
}

}  // namespace

std::string PageText(const uint8_t* page, int from, int to, char (*ascii)(uint8_t)) {
  std::string text;
  for (int row = from; row <= to; ++row) {
    std::string codes;
    const int length = RowLength(page, row);
    for (int col = 0; col < length; ++col)
      codes += static_cast<char>(page[(row - 1) * RowBytes + col * 2]);
    if (ascii) {
      for (char& ch : codes) ch = ascii(static_cast<uint8_t>(ch));
      text += codes;
    } else {
      text += Cp437ToUtf8(codes);
    }
    text += '\n';
  }
  return text;
}

int LastTextRow(const uint8_t* page) {
  int row = PageRows;
  while (row > 0 && RowLength(page, row) == 0) --row;
  return row;
}

}  // namespace qvd
