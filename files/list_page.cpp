// The shared parts of the listing pages.
#include "files/list_page.h"

#include "screen/screen.h"

namespace qvd {

// Cutting comes first, so the resize can only lengthen the text with spaces.
std::string Padded(std::string text, std::size_t width) {
  text = Cut(text, width);
  text.resize(width, ' ');
  return text;
}

void WriteTitleLine(Display& p, const std::string& text, int row, Attr attr) {
  const std::string cut = Cut(text, TitleWidth);
  // Blanking the whole row first clears what a longer title left there.
  WriteAt(p, Padded("", TitleWidth), row, 7, attr);
  // Ten characters start at column 35; a full 67 start at 40 - 33 = 7, the box's left edge.
  WriteAt(p, cut, row, 40 - static_cast<int>(cut.size()) / 2, attr);
}

void WriteHelpLines(Display& p, int row, const std::string& first, const std::string& second) {
  WriteAt(p, " " + Padded(first, HelpWidth - 1), row, HelpColumn, 0x70);
  WriteAt(p, " " + Padded(second, HelpWidth - 1), row + 1, HelpColumn, 0x70);
}

void WriteKeyLine(Display& p, const std::string& keys) {
  WriteAt(p, Padded(keys, 80), 25, 1, MakeAttr(0, 7));
}

}  // namespace qvd
