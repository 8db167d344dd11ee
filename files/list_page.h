// What the pages in the menu's look that list things share (the collection
// browser's disks, a disk's files): a title box over a framed list, two help
// lines under it and the key line on row 25.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/display.h"
#include "common/types.h"

namespace qvd {

constexpr int ListRowColumn = 4;  // a list row, as the bar covers it: columns 4 to 77
constexpr int ListRowWidth = 74;
constexpr std::size_t TitleWidth = 67;  // the title box's inside: columns 7 to 73
constexpr int HelpColumn = 15;
constexpr int HelpWidth = 51;
constexpr uint8_t KeyBackspace = 8;

// `text` cut to `width` and filled with spaces to it.
std::string Padded(std::string text, std::size_t width);

// One line of the title box, centred in it, the rest of the row blank.
void WriteTitleLine(Display& p, const std::string& text, int row, Attr attr);

// The two help lines, from `row` down.
void WriteHelpLines(Display& p, int row, const std::string& first, const std::string& second);

// The key line on row 25.
void WriteKeyLine(Display& p, const std::string& keys);

}  // namespace qvd
