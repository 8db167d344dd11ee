// The printer's page model: pitch, line feeds, form feeds and page breaks.
#include "host/printer/printer_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer_test_pdf.h"

namespace qvd {
namespace {

using printer_test::ManualBytes;
using printer_test::ManualLine;

// A page as "row:text" lines: the codes printed on the row, with a space
// for each empty cell before a glyph (positions are checked apart).
std::vector<std::string> Rows(const PrintedPage& page) {
  std::vector<std::string> rows;
  for (const PrintedLine& line : page.lines) {
    std::string text = std::to_string(line.row) + ":";
    // Where the next cell would start if nothing were skipped.
    int x = 0;
    for (const PrintedGlyph& g : line.glyphs) {
      const int width = g.condensed ? CondensedCellDots : NormalCellDots;
      // Gaps are counted in cells of the coming glyph's pitch. For "a b", x is 12 after the a and
      // the b sits at 24, so one space is added. A glyph printed back at the margin after a CR
      // adds none.
      for (; x + width <= g.x; x += width) text += ' ';
      text += static_cast<char>(g.code);
      x = g.x + width;
    }
    rows.push_back(text);
  }
  return rows;
}

std::vector<PrintedPage> Printed(const std::string& bytes) {
  PageModel model;
  model.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // TakePages gives only finished pages, so the last one has to be torn off first.
  model.TearOff();
  return model.TakePages();
}

std::vector<std::vector<std::string>> PagesOfRows(const std::string& bytes) {
  std::vector<std::vector<std::string>> pages;
  for (const PrintedPage& page : Printed(bytes)) pages.push_back(Rows(page));
  return pages;
}

// Each line ends in CR LF, so with 66 of them the last line feed already finishes the page, and
// the tear-off in Printed adds no empty one.
std::string Lines(int count, const std::string& text) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += text + "\r\n";
  return bytes;
}

TEST(PageModel, ManualSampleGivesThreePagesOfItsLines) {
  const auto pages = PagesOfRows(ManualBytes());
  // Stops here on a wrong count, because the loop below indexes three pages.
  ASSERT_EQ(pages.size(), 3u);
  // After each FF, the CR LF that follows moves down a line.
  const int first_row[] = {0, 1, 1};
  // Numbers of the manual's lines that open each page: 60 lines from 1, 57 from 61 and 13 from
  // 118, which makes 130 in all.
  const int first_line[] = {1, 61, 118};
  const std::size_t count[] = {60, 57, 13};
  for (int p = 0; p < 3; ++p) {
    ASSERT_EQ(pages[p].size(), count[p]) << "page " << p + 1;
    for (std::size_t i = 0; i < count[p]; ++i) {
      EXPECT_EQ(pages[p][i], std::to_string(first_row[p] + i) + ":" +
                                 std::string(ManualLine(first_line[p] + int(i))))
          << "page " << p + 1;
    }
  }
}

TEST(PageModel, PagesEndAtFormFeedsAndAtTheEndOfThePaper) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::vector<std::string>> pages;
  };
  // Some literals are split after a hex escape, since a following c, d, e or f would be read as
  // part of it. The control byte case gives its length because it contains a NUL. Empty strings in
  // the expected pages are filled in below.
  const Case cases[] = {
      {"FF ends a page",
       "one\x0C"
       "two",
       {{"0:one"}, {"0:two"}}},
      {"FF goes back to the margin",
       "ab\x0C"
       "c",
       {{"0:ab"}, {"0:c"}}},
      {"a page of nothing is not kept", "a\r\n\x0C\x0C\r\n\r\n   \xFF\x0C\r\n", {{"0:a"}}},
      {"a space is an empty cell", "a b", {{"0:a b"}}},
      {"nothing at all", "\x12\r\n\r\n\x0C\r\n", {}},
      {"66 lines fill a page", Lines(66, "x"), {std::vector<std::string>(66)}},
      {"the 67th line starts the next page",
       Lines(67, "x"),
       {std::vector<std::string>(66), {"0:x"}}},
      {"control bytes print nothing, 7Fh is a glyph",
       std::string("\x1B\x07\x00\x08q\x0E\x7F", 7),
       {{"0:q\x7F"}}},
      {"LF goes down a line and keeps the column", "ab\nc", {{"0:ab", "1:  c"}}},
  };
  for (const Case& c : cases) {
    auto expected = c.pages;
    for (auto& page : expected) {
      for (std::size_t row = 0; row < page.size(); ++row) {
        // An empty entry stands for a row holding just an x, so row 65 becomes "65:x" and the full
        // pages need not be spelled out.
        if (page[row].empty()) page[row] = std::to_string(row) + ":x";
      }
    }
    EXPECT_EQ(PagesOfRows(c.bytes), expected) << c.what;
  }
}

TEST(PageModel, GlyphsSitAtTheirPitchCells) {
  // Normal cells are 12/120 inch, condensed 7/120, from SI until DC2; a
  // space moves the head; CR goes back to the margin; a glyph past 8 inches starts the next line.
  const std::string bytes =
      "ab c\x0F"
      "de\x12"
      "f\rg\r\n" +
      std::string(81, 'w') + "\r\n\x0F" + std::string(138, 'n');
  const auto pages = Printed(bytes);
  ASSERT_EQ(pages.size(), 1u);
  const auto& lines = pages[0].lines;
  // The first text line, 80 w's, the w that wrapped, 137 n's and the n that wrapped.
  ASSERT_EQ(lines.size(), 5u);

  std::vector<std::pair<int, bool>> first;
  for (const PrintedGlyph& g : lines[0].glyphs) first.push_back({g.x, g.condensed});
  // The space after b moves the head from 24 to 36, where c goes. The condensed d and e take 7
  // each from 48, which puts f at 62, and the CR brings g back to 0 on the same row.
  const std::vector<std::pair<int, bool>> expected{{0, false}, {12, false}, {36, false}, {48, true},
                                                   {55, true}, {62, false}, {0, false}};
  EXPECT_EQ(first, expected);

  // 80 cells of 12 come to exactly 960, the width of the print line, so the last one still fits.
  EXPECT_EQ(lines[1].glyphs.size(), 80u);
  EXPECT_EQ(lines[1].glyphs.back().x, 79 * 12);
  ASSERT_EQ(lines[2].glyphs.size(), 1u);  // the 81st character
  EXPECT_EQ(lines[2].row, 2);
  EXPECT_EQ(lines[2].glyphs[0].x, 0);
  EXPECT_EQ(lines[3].glyphs.size(), 137u);  // 137 condensed cells fit 8 inches
  // 137 cells of 7 end at 959; one more would end at 966, so the 138th starts a new row.
  EXPECT_EQ(lines[4].glyphs.size(), 1u);
}

TEST(PageModel, EachJobStartsOnAFreshSheetAndKeepsThePitch) {
  PageModel model;
  // Leaves the head two rows down and the pitch condensed, so the second job shows which of the
  // two a tear-off resets.
  const std::string first = "\x0Fone\r\n\r\n";
  model.Feed(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  model.TearOff();
  const std::string second = "two";
  model.Feed(reinterpret_cast<const uint8_t*>(second.data()), second.size());
  model.TearOff();
  const auto pages = model.TakePages();
  ASSERT_EQ(pages.size(), 2u);
  // Row 0 with no leading spaces: both the row and the column were reset.
  EXPECT_EQ(Rows(pages[1]), std::vector<std::string>{"0:two"});
  EXPECT_TRUE(pages[1].lines[0].glyphs[0].condensed);
  // The pages were moved out by the first call, so a second finds none.
  EXPECT_TRUE(model.TakePages().empty());
}

}  // namespace
}  // namespace qvd
