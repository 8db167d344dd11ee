// A text page's rows as text, for what is left on the terminal after a run
// and for the tests' page pictures.
#pragma once

#include <cstdint>
#include <string>

namespace qvd {

// Rows `from` to `to` (1-based) of a page, one line each ended by a line
// feed, without trailing blanks (codes 00h, 20h and FFh): as UTF-8, or as
// `ascii` gives each code when one is given.
std::string PageText(const uint8_t* page, int from, int to, char (*ascii)(uint8_t) = nullptr);

// The last row (1-based) that is not blank; 0 for a blank page.
int LastTextRow(const uint8_t* page);

}  // namespace qvd
