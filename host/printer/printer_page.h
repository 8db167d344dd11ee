// The virtual dot-matrix printer's reading of the LPT1 byte stream: where
// each printed glyph lands on continuous-form paper, before any drawing.
//
// The paper is 66 lines at 6 lines an inch; the print line is 8 inches
// wide. Printable bytes (32 and up) are code page 437 glyphs, each in a cell
// 1/10 inch wide, or 1/17.14 inch (condensed) after SI (15) until DC2 (18).
// CR goes back to the left margin, LF down one line, FF to the top of the
// next page (and the left margin); a line feed past the last line goes to the top of the next
// page too, as continuous paper would. A glyph that would pass the end of
// the print line starts the next line. Other control bytes print nothing. A
// page on which nothing was printed is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvd {

// Horizontal positions count in 1/120 inch, so both pitches are whole.
constexpr int PrinterDotsPerInch = 120;
constexpr int NormalCellDots = 12;    // 10 characters an inch
constexpr int CondensedCellDots = 7;  // 17.14 characters an inch
constexpr int PrintLineDots = 8 * PrinterDotsPerInch;
constexpr int LinesPerInch = 6;
constexpr int LinesPerPage = 66;

// A sheet's size in points, and where its printable area starts (what the
// printer cannot print on at the top and on the left).
struct Paper {
  double width = 0;
  double height = 0;
  double top_margin = 0;
  double left_margin = 0;
};
constexpr Paper LetterPaper{612.0, 792.0};
constexpr Paper A4Paper{595.2756, 841.8898};

struct PrintedGlyph {
  int x = 0;  // from the left margin, in 1/120 inch
  uint8_t code = 0;
  bool condensed = false;
};

struct PrintedLine {
  int row = 0;  // 0 is the top line of the page
  std::vector<PrintedGlyph> glyphs;
};

struct PrintedPage {
  std::vector<PrintedLine> lines;  // in the order they were first printed on
};

class PageModel {
 public:
  void Feed(const uint8_t* bytes, std::size_t count);
  // Tears the paper off: the page being printed, if anything is on it, is
  // done, and printing goes on at the top of a fresh page. The pitch stays,
  // as it does on a printer.
  void TearOff();
  // The finished pages, handed over once.
  std::vector<PrintedPage> TakePages();

 private:
  void Print(uint8_t code);
  void LineFeed();
  void NextPage();
  PrintedLine& CurrentLine();

  std::vector<PrintedPage> done_;
  PrintedPage page_;
  int row_ = 0;
  int x_ = 0;
  bool condensed_ = false;
};

}  // namespace qvd
