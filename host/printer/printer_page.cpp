// The page model of the virtual dot-matrix printer: LPT1 bytes into printed pages.
#include "host/printer/printer_page.h"

namespace qvd {

namespace {
constexpr uint8_t Cr = 0x0D, Lf = 0x0A, Ff = 0x0C, Si = 0x0F, Dc2 = 0x12;
constexpr uint8_t Space = 0x20, BlankGlyph = 0xFF;
}  // namespace

void PageModel::Feed(const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    switch (b) {
      case Cr: x_ = 0; break;
      case Lf: LineFeed(); break;
      case Ff: TearOff(); break;  // the head goes back to the margin too
      case Si: condensed_ = true; break;
      case Dc2: condensed_ = false; break;
      default:
        if (b >= Space) Print(b);
        break;
    }
  }
}

void PageModel::Print(uint8_t code) {
  const int width = condensed_ ? CondensedCellDots : NormalCellDots;
  if (x_ + width > PrintLineDots) {
    LineFeed();
    x_ = 0;
  }
  // A space and the blank glyph move the head and put no ink on the page.
  if (code != Space && code != BlankGlyph) CurrentLine().glyphs.push_back({x_, code, condensed_});
  x_ += width;
}

PrintedLine& PageModel::CurrentLine() {
  // The paper only moves up, so a new row is always below the last one.
  if (page_.lines.empty() || page_.lines.back().row != row_) page_.lines.push_back({row_, {}});
  return page_.lines.back();
}

void PageModel::LineFeed() {
  if (++row_ == LinesPerPage) NextPage();
}

void PageModel::NextPage() {
  if (!page_.lines.empty()) done_.push_back(std::move(page_));
  page_ = {};
  row_ = 0;
}

void PageModel::TearOff() {
  NextPage();
  x_ = 0;
}

std::vector<PrintedPage> PageModel::TakePages() {
  std::vector<PrintedPage> pages = std::move(done_);
  done_.clear();
  return pages;
}

}  // namespace qvd
