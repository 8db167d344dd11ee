// Matching disks to what was typed.
#include "collection/disk_filter.h"

#include <cctype>

#include "common/shown_text.h"

namespace qvd {

namespace {

// Matches disks by plain substring search on upper-cased text. Holds raises only the text
// searched, so FindMatches relies on its caller for an upper-case needle, while FilterMatches
// raises both sides itself.
bool Holds(std::string_view text, std::string_view upper_wanted) {
  return UpperText(text).find(upper_wanted) != std::string::npos;
}

}  // namespace

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool FindMatches(const CollectionDisk& disk, std::string_view upper_wanted) {
  return Holds(disk.field(Heading1Field), upper_wanted) ||
         Holds(disk.description(), upper_wanted) ||
         Holds(HostTextOnPage(disk.place()), upper_wanted);
}

bool FilterMatches(const CollectionDisk& disk, std::string_view words) {
  // The line ends between the parts keep a typed word from matching across the end of one and the
  // start of the next.
  const std::string all = UpperText(
      std::string(disk.field(Heading1Field)) + "\n" + std::string(disk.field(Heading2Field)) +
      "\n" + std::string(disk.field(Heading3Field)) + "\n" + std::string(disk.description()) +
      "\n" + std::string(disk.place()));
  const std::string upper = UpperText(words);
  std::size_t at = 0;
  while (at < upper.size()) {
    const std::size_t start = upper.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    // The last word has no space after it, so npos is cut to the size: "TIDE ZIP" gives 0 to 4,
    // then 5 to 8.
    const std::size_t end = std::min(upper.find(' ', start), upper.size());
    if (all.find(std::string_view(upper).substr(start, end - start)) == std::string::npos)
      return false;
    at = end;
  }
  return true;
}

}  // namespace qvd
