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
  page.Put(2, 3, "\xC9\xCD\xBB");   // a box corner in code page 437
  page.bytes[(2 * 80 + 10) * 2] = 0;   // NUL and FFh are blanks
  page.bytes[(2 * 80 + 11) * 2] = 0xFF;
  page.Put(24, 79, "x");           // the page's last cell; row 26 on is never shown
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

TEST(HeapLimit, HalfOfTheSmallestKnownBound) {
  constexpr std::size_t MiB = 1 << 20;
  EXPECT_EQ(HeapLimitFrom(std::nullopt, std::nullopt, 1000 * MiB), 500 * MiB);
  EXPECT_EQ(HeapLimitFrom(300 * MiB, 2000 * MiB, 1000 * MiB), 150 * MiB);
  EXPECT_EQ(HeapLimitFrom(std::nullopt, 100 * MiB, 1000 * MiB), 50 * MiB);
  EXPECT_GT(HeapLimitFrom(std::nullopt, std::nullopt, std::nullopt), 0u);
}

}  // namespace
}  // namespace qvd
