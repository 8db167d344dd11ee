// The terminal machine's pure pieces: the page as text after the end, the
// PC's colours in curses' order, and the viewer's memory limit.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "host/terminal/terminal_machine.h"
#include "host/terminal/terminal_view.h"

#include <curses.h>

namespace qvd {
namespace {

struct Page {
  std::array<uint8_t, PageBytes> bytes{};
  Page() {
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      bytes[i] = ' ';
      bytes[i + 1] = 0x07;
    }
  }
  void Put(int row, int col, const char* text) {
    for (std::size_t i = 0; i < std::strlen(text); ++i) {
      bytes[(row * 80 + col + i) * 2] = static_cast<uint8_t>(text[i]);
    }
  }
};

TEST(ExitText, KeepsRowsUpToTheLastWithTextWithoutTrailingBlanks) {
  Page page;
  EXPECT_EQ(ExitText(page.bytes.data()), "");
  page.Put(0, 0, "Thank-you");
  EXPECT_EQ(ExitText(page.bytes.data()), "Thank-you\n");
  page.Put(2, 3, "\xC9\xCD\xBB");     // a box corner in code page 437
  page.bytes[(2 * 80 + 10) * 2] = 0;  // NUL and FFh are blanks
  page.bytes[(2 * 80 + 11) * 2] = 0xFF;
  page.Put(24, 79, "x");  // the page's last cell; row 26 on is never shown
  page.Put(25, 0, "hidden");
  std::string expected = "Thank-you\n\n   \u2554\u2550\u2557\n";
  for (int row = 3; row < 24; ++row) expected += "\n";
  expected += std::string(79, ' ') + "x\n";
  EXPECT_EQ(ExitText(page.bytes.data()), expected);
}

TEST(CursesColour, PcOrderAndBrightColours) {
  const short base[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                         COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(CursesColour(pc, 256), base[pc & 7] + (pc >= 8 ? 8 : 0)) << pc;
    EXPECT_EQ(CursesColour(pc, 8), base[pc & 7]) << pc;
  }
}

// The size notice fits any width: lines stay within it, words move to the
// next line whole, and the words read in order are those of the wide notice.
TEST(SizeNotice, WrapsAtWordsToTheTerminalsWidth) {
  auto words = [](const std::vector<std::string>& wrapped) {
    std::vector<std::string> all;
    for (const std::string& line : wrapped) {
      std::size_t start = 0;
      while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
        const std::size_t end = line.find(' ', start);
        all.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        start = end;
      }
    }
    return all;
  };
  const std::vector<std::string> wide = SizeNotice(5, 79);
  ASSERT_EQ(wide.size(), 5u);
  EXPECT_EQ(wide[0], "This menu needs a terminal of 80 x 25 (80 x 24 will do).");
  EXPECT_EQ(wide[1], "This one is 79 x 5.");
  EXPECT_EQ(wide[3], "  resize -s 25 80");
  for (int cols : {40, 20, 12}) {
    const std::vector<std::string> shown = SizeNotice(5, cols);
    for (const std::string& line : shown)
      EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << line;
    std::vector<std::string> expected = words(wide);
    expected[17] = std::to_string(cols);  // "This one is COLS x 5."
    EXPECT_EQ(words(shown), expected) << cols;
  }
  const std::vector<std::string> narrow = SizeNotice(5, 20);
  EXPECT_EQ(narrow[0], "This menu needs a");
  EXPECT_EQ(narrow[1], "terminal of 80 x 25");
}

}  // namespace
}  // namespace qvd
