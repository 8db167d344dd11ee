// Fuzz target: the virtual printer's page model. The pages do not depend on
// how the byte stream is cut into writes, and every glyph lands on the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "host/printer/printer_page.h"

using namespace qvd;
using namespace qvd::fuzz;

namespace {

// Exact equality, order included. The sizes are compared at each level before indexing, so `b` is
// never read past its end.
bool Same(const std::vector<PrintedPage>& a, const std::vector<PrintedPage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t p = 0; p < a.size(); ++p) {
    const auto& x = a[p].lines;
    const auto& y = b[p].lines;
    if (x.size() != y.size()) return false;
    for (std::size_t l = 0; l < x.size(); ++l) {
      if (x[l].row != y[l].row || x[l].glyphs.size() != y[l].glyphs.size()) return false;
      for (std::size_t g = 0; g < x[l].glyphs.size(); ++g) {
        const PrintedGlyph& s = x[l].glyphs[g];
        const PrintedGlyph& t = y[l].glyphs[g];
        if (s.x != t.x || s.code != t.code || s.condensed != t.condensed) return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A lone byte is still a run: `size` drops to 0, the loop below feeds nothing, and both models
  // have to agree on an empty stream.
  if (size < 1) return 0;
  const uint8_t cut = data[0];  // the size of each write after the first
  ++data;
  --size;
  PageModel whole;
  whole.Feed(data, size);
  // Both models are torn off before their pages are taken, so a last page that the bytes left
  // unfinished is compared too.
  whole.TearOff();
  const std::vector<PrintedPage> pages = whole.TakePages();

  PageModel pieces;
  std::size_t step = 1;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min(step, size - at);
    pieces.Feed(data + at, n);
    at += n;
    // From the second write on, 1 to 17 bytes: a `cut` of 20 gives 4, so ten bytes go in as 1, 4,
    // 4 and 1.
    step = cut % 17 + 1;
  }
  pieces.TearOff();
  Check(Same(pages, pieces.TakePages()), "pages depend on how the bytes were cut");

  // Checking the pages of `whole` is enough, since the comparison above has shown the others to be
  // equal.
  for (const PrintedPage& page : pages) {
    Check(!page.lines.empty(), "an empty page was kept");
    for (const PrintedLine& line : page.lines) {
      Check(line.row >= 0 && line.row < LinesPerPage, "a line off the page");
      for (const PrintedGlyph& glyph : line.glyphs) {
        const int cell = glyph.condensed ? CondensedCellDots : NormalCellDots;
        // `x` is the glyph's left edge, so its full cell width has to fit; ending exactly at
        // PrintLineDots is allowed.
        Check(glyph.x >= 0 && glyph.x + cell <= PrintLineDots, "a glyph off the print line");
        Check(glyph.code >= 32, "a control byte printed");
      }
    }
  }
  return 0;
}
