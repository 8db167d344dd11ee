// Where the shell puts what the disk description gives it: the title box
// and its headings, the Execute dialog's start line, and the names that mean
// "none". The shell draws by these rules and the disk checker judges a disk
// by them, so the two never disagree.
#pragma once

#include <string_view>

#include "common/types.h"

namespace qvd {

// The title box's frame spans columns 6 to 74 of rows 1 to 6; its headings
// live inside it, in columns 7 to 73, on rows 3, 4 and 5.
constexpr int TitleBoxLeft = 6;
constexpr int TitleBoxRight = 74;
constexpr int TitleFirstColumn = TitleBoxLeft + 1;
constexpr int TitleLastColumn = TitleBoxRight - 1;

// A heading starts at 40 - length div 2; one for which that is left of
// column 1 shows its first 80 characters from column 1.
constexpr int HeadingColumn(int length) { return 40 - length / 2; }

// Heading 2 is shown with two spaces each side, kept to 255 characters.
inline Text PaddedHeading2(std::string_view heading) {
  return Cut("  " + std::string(heading) + "  ", MaxText);
}

// The Execute dialog's frame spans columns 10 to 70; the start command
// follows its prompt on row 18, from column 14.
constexpr int ExecuteLeft = 10;
constexpr int ExecuteRight = 70;
constexpr int ExecuteStartRow = 18;
constexpr int ExecuteTextColumn = 14;
constexpr std::string_view ExecutePrompt = " *  At the A> prompt, type : ";

// The README name that means the disk has none: "NONE" only, in capitals.
constexpr std::string_view NoReadme = "NONE";

// The manual names that mean the disk has none.
inline bool IsNoManual(std::string_view name) { return name == "NONE" || name == "None"; }

}  // namespace qvd
