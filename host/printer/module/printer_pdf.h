// Drawing the virtual printer's pages into a PDF document with cairo, in
// DejaVu Sans Mono: every glyph at its own cell, so the pitch is exact, and
// scaled so box-drawing glyphs join from line to line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/printer/printer_page.h"

namespace qvd {

// The user's paper: A4 when the locale for LC_PAPER (LC_ALL, LC_PAPER, then
// LANG, as the C library reads them) is installed and has A4's height;
// otherwise, and for the C and POSIX locales, US Letter.
Paper PaperFromLocale();
// The same rule for a locale name.
Paper PaperForLocale(const std::string& name);

class PdfRenderer {
 public:
  PdfRenderer();
  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  // Empty when the font was found; else why pages cannot be drawn.
  const std::string& Problem() const { return problem_; }
  // The pages as a PDF document, or false with the reason in `error`. The
  // 66 lines sit in the middle of the sheet (on Letter they fill it), the
  // 8-inch print line across its middle; where the sheet's printable area
  // starts lower or further in, the page starts there instead, so the first
  // line and column are never cut off.
  bool Render(const std::vector<PrintedPage>& pages, const Paper& paper, std::string& pdf,
              std::string& error) const;

 private:
  struct Font;
  std::unique_ptr<Font> font_;
  std::string problem_;
};

// The virtual dot-matrix printer: jobs in, PDF documents out. Each job
// starts at the top of a fresh sheet; the pitch carries on from job to job,
// as a printer keeps it.
class VirtualPrinter {
 public:
  explicit VirtualPrinter(Paper paper) : paper_(paper) {}
  // The font is looked for at the first need, so a run that prints nothing
  // never pays for it.
  const std::string& Problem() const { return Renderer().Problem(); }
  // The pages a job printed; none when nothing was printed.
  std::vector<PrintedPage> Print(const std::string& job);
  bool Render(const std::vector<PrintedPage>& pages, std::string& pdf, std::string& error) const {
    return Render(pages, paper_, pdf, error);
  }
  bool Render(const std::vector<PrintedPage>& pages, const Paper& paper, std::string& pdf,
              std::string& error) const {
    return Renderer().Render(pages, paper, pdf, error);
  }
  const Paper& paper() const { return paper_; }

 private:
  const PdfRenderer& Renderer() const {
    if (!renderer_) renderer_ = std::make_unique<PdfRenderer>();
    return *renderer_;
  }

  Paper paper_;
  PageModel model_;
  mutable std::unique_ptr<PdfRenderer> renderer_;
};

}  // namespace qvd
