// The PDF printer: pages drawn and read back with poppler's tools.
#include "host/printer/module/printer_pdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "host/printer/printer_factory.h"
#include "linked_modules.h"
#include "pc/cp437.h"
#include "printer_test_pdf.h"
#include "test_locales.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace printer_test;

// A job printed through pdf:FILE, on Letter paper.
struct PdfJob {
  DiskFolder folder;
  // Built from folder, so folder has to be declared before it.
  fs::path file = folder.path() / "out.pdf";

  explicit PdfJob(const std::string& bytes) {
    PrinterPortOptions options = LinkedPrinterOptions();
    // Fixed because the tests below measure against a page of 612 by 792 points.
    options.paper = LetterPaper;
    auto port = OpenPrinterPort("pdf:" + file.string(), options);
    EXPECT_EQ(port->Status(), 0x90);
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    // Ends the job, so the PDF is complete before a test reads it.
    port->Finish();
    EXPECT_EQ(port->Problem(), "");
  }
};

TEST(PdfPrinter, ManualSampleBecomesThreePagesOfItsLines) {
  PdfJob job(ManualBytes());
  EXPECT_EQ(PdfPageCount(job.file), 3);
  EXPECT_EQ(PdfPageLines(job.file), ManualPages());
}

TEST(PdfPrinter, PitchIsExactInBothWidths) {
  // 0x0F switches to condensed and 0x12 back to normal. Neither line holds a space, so each reads
  // back as one word whose box spans the whole line.
  PdfJob job("\x0F" + std::string(132, 'M') + "\r\n\x12" + std::string(80, 'M') + "\r\n");
  const auto pages = PdfPageWords(job.file);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<PdfWord> words;
  for (const auto& line : pages[0]) words.insert(words.end(), line.begin(), line.end());
  ASSERT_EQ(words.size(), 2u);
  // An 8 inch line is 576 points, which leaves 18 on either side of a 612 point page.
  const double margin = (612 - 8 * 72) / 2.0;
  EXPECT_NEAR(words[0].x_min, margin, 0.5);
  // 132 characters at 17.14 an inch come to about 554.5 points; the 80 normal ones below come to
  // 576.
  EXPECT_NEAR(words[0].x_max - words[0].x_min, 132 / 17.14 * 72, 1.0);  // condensed
  EXPECT_NEAR(words[1].x_min, margin, 0.5);
  EXPECT_NEAR(words[1].x_max - words[1].x_min, 80 / 10.0 * 72, 1.0);  // normal
  EXPECT_NEAR(words[1].y_min - words[0].y_min, 12, 0.5);              // 6 lines an inch
}

TEST(PdfPrinter, CodePage437GlyphsReadBackAsTheirCharacters) {
  // Every glyph that puts ink on paper, 32 to a line.
  std::string bytes, expected;
  // Stops before 0xFF, which is blank like the space at 0x20. The last line, 0xE0 to 0xFE, gets no
  // line end, so finishing the job must still print it.
  for (int code = 0x21; code < 0xFF; ++code) {
    bytes += static_cast<char>(code);
    if (code % 32 == 31) bytes += "\r\n";
  }
  PdfJob job(bytes);
  std::string text;
  for (const auto& page : PdfPageLines(job.file)) {
    for (const std::string& line : page) text += line;
  }
  std::string cp437;
  for (int code = 0x21; code < 0xFF; ++code) cp437 += static_cast<char>(code);
  EXPECT_EQ(text, Cp437ToUtf8(cp437));
}

// A PDF's first page in grey, 2 pixels a point.
struct Raster {
  int width = 0, height = 0;
  std::string pixels;
  // The cast matters where char is signed: a light pixel of 200 would read as -56 and count as
  // dark. Callers keep x and y inside the page.
  bool Dark(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]) < 128; }
};

Raster FirstPage(const fs::path& pdf) {
  const fs::path prefix = pdf.parent_path() / "page";
  // 144 dots an inch is twice the 72 points; -singlefile keeps a page number out of the output
  // name.
  Output("pdftoppm -r 144 -gray -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + prefix.string() +
         "'");
  const std::string pgm = FileBytes(prefix.string() + ".pgm");
  Raster raster;
  std::size_t header_end = 0;
  int fields = 0;
  // Counts the whitespace that ends each of the four header fields; the pixels start right after
  // the fourth. For "P5\n1224 1584\n255\n" header_end becomes 17. Stopping there keeps pixel bytes
  // that look like whitespace from being counted.
  for (std::size_t i = 0; i < pgm.size() && fields < 4; ++i) {
    if (std::isspace(static_cast<unsigned char>(pgm[i])) &&
        !std::isspace(static_cast<unsigned char>(pgm[i - 1]))) {
      ++fields;
      header_end = i + 1;
    }
  }
  std::sscanf(pgm.c_str(), "P5 %d %d", &raster.width, &raster.height);
  raster.pixels = pgm.substr(header_end);
  return raster;
}

TEST(PdfPrinter, BoxLinesJoinFromLineToLineAndCellToCell) {
  // Rows 0-2: a normal vertical line; rows 3-5 a condensed one; row 6 ten
  // normal horizontal lines, row 7 ten condensed ones.
  PdfJob job("\xB3\r\n\xB3\r\n\xB3\r\n\x0F\xB3\r\n\xB3\r\n\xB3\r\n\x12" + std::string(10, '\xC4') +
             "\r\n\x0F" + std::string(10, '\xC4') + "\r\n");
  const Raster page = FirstPage(job.file);
  ASSERT_EQ(page.width, 1224);
  // Dark does not check its range, so a page of the wrong size has to stop the test here.
  ASSERT_EQ(page.pixels.size(), std::size_t(1224 * 1584));
  const int margin = 36;  // 18 points
  struct Vertical {
    int x, top, bottom;
  };
  // A normal cell is 14.4 pixels wide and a condensed one about 8.4, so their middles lie near 7
  // and 4. Three rows of 24 pixels make 72.
  for (const Vertical v : {Vertical{margin + 7, 0, 72}, Vertical{margin + 4, 72, 144}}) {
    for (int y = v.top + 1; y < v.bottom - 1; ++y) {
      // Rounding may shift the line by a pixel to either side.
      EXPECT_TRUE(page.Dark(v.x, y) || page.Dark(v.x - 1, y) || page.Dark(v.x + 1, y))
          << "gap at x " << v.x << ", y " << y;
    }
  }
  struct Horizontal {
    int left, right, top;
  };
  for (const Horizontal h :
       {Horizontal{margin, margin + 144, 144}, Horizontal{margin, margin + 84, 168}}) {
    bool joined = false;
    // Looks for one pixel row within the 24 of the text line that is dark all the way across; a
    // single light pixel rules a row out.
    for (int y = h.top; y < h.top + 24 && !joined; ++y) {
      joined = true;
      for (int x = h.left + 1; x < h.right - 1; ++x) joined = joined && page.Dark(x, y);
    }
    EXPECT_TRUE(joined) << "row at " << h.top;
  }
}

TEST(PdfPrinter, FontIsTheOneAskedFor) {
  PdfRenderer renderer;
  EXPECT_EQ(renderer.Problem(), "");
  PdfJob job("x");
  EXPECT_NE(Output("pdffonts '" + job.file.string() + "'").find("DejaVuSansMono"),
            std::string::npos);
}

TEST(PdfPrinter, MissingFontIsSaidAndThePrinterIsNotReady) {
  // A fontconfig configuration that knows no fonts at all.
  DiskFolder folder;
  folder.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const char* saved = std::getenv("FONTCONFIG_FILE");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards saved only tells
  // unset from empty.
  const std::string old = saved ? saved : "";
  ::setenv("FONTCONFIG_FILE", (folder.path() / "fonts.conf").c_str(), 1);
  PdfRenderer renderer;
  auto port = OpenPrinterPort("pdf:" + folder.path().string(), LinkedPrinterOptions());
  // Asked before the variable is restored, while fontconfig still finds no fonts.
  const uint8_t status = port->Status();
  if (saved) {
    ::setenv("FONTCONFIG_FILE", old.c_str(), 1);
  } else {
    ::unsetenv("FONTCONFIG_FILE");
  }

  EXPECT_EQ(renderer.Problem(),
            "the font DejaVu Sans Mono is not installed (Debian: fonts-dejavu-core)");
  EXPECT_EQ(status, 0xB8);
  EXPECT_EQ(port->Problem(), renderer.Problem());
}

TEST(PdfPrinter, PaperFollowsTheLocale) {
  const Locales locales;
  ASSERT_TRUE(locales.ok()) << "localedef";
  // Declared after locales, so LOCPATH is restored before their folder object is destroyed.
  EnvSet locpath("LOCPATH", locales.path().c_str());
  struct Case {
    const char* locale;
    Paper paper;
  };
  // Only de_DE expects A4, so it alone shows that a locale's paper is really looked up rather than
  // defaulted.
  const Case cases[] = {
      {"", LetterPaper},
      {"C", LetterPaper},
      {"POSIX", LetterPaper},
      {"C.UTF-8", LetterPaper},
      {"xx_NOWHERE.UTF-8", LetterPaper},
      {"en_US.UTF-8", LetterPaper},
      {"de_DE.UTF-8", A4Paper},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaperForLocale(c.locale).height, c.paper.height) << c.locale;
    EXPECT_EQ(PaperForLocale(c.locale).width, c.paper.width) << c.locale;
  }
}

}  // namespace
}  // namespace qvd
