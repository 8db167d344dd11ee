// Screen pages as small pictures: rows of glyphs and rows of attribute
// letters, compared in tests against multi-line literals.
#pragma once

#include <cstdint>
#include <string>

#include "pc/page_text.h"

namespace qvd {

// Rows `from` to `to` (1-based) as text: PageText (pc/page_text.h). As
// attributes: one letter per cell, '.' 07h, 'w' 0Fh, 'r' 70h (reverse),
// 'R' 7Fh, '0' 00h, '?' anything else; trailing '.' removed.
std::string PageAttrs(const uint8_t* page, int from, int to);

// One cell.
uint8_t CharAt(const uint8_t* page, int row, int col);
uint8_t AttrAt(const uint8_t* page, int row, int col);

}  // namespace qvd
