// The PDF pages of the virtual dot-matrix printer, drawn with cairo.
#include "host/printer/module/printer_pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"

namespace qvd {

namespace {

// Turns a job's bytes into PDF bytes. VirtualPrinter runs the job through its page model to get
// pages, and PdfRenderer draws them. Its constructor looks the font up once and keeps either a
// usable face or a problem text; Render then makes one Pitch per character width, places the
// glyphs line by line through ShowRun and gathers cairo's output in a string. The paper functions
// choose between A4 and Letter by the locale.
constexpr char FontFamily[] = "DejaVu Sans Mono";
constexpr double PointsPerInch = 72.0;
constexpr double LinePoints = PointsPerInch / LinesPerInch;  // 12 pt
constexpr double DotPoints = PointsPerInch / PrinterDotsPerInch;
constexpr double PaperLengthPoints = LinesPerPage * LinePoints;  // 11 inches
// DejaVu Sans Mono advances 0.6021 em; its vertical box-drawing glyph spans
// 1.188 em, with 0.938 em of it above the baseline. Scaling the em to those
// makes a cell exactly one pitch wide and box lines exactly one line tall.
constexpr double FontAdvanceEm = 0.6021;
constexpr double BoxHeightEm = 1.188;
constexpr double BoxAscentEm = 0.938;
// 12 / 1.188 gives an em about 10.1 points high, which puts the baseline about 9.47 points below
// the top of its line.
constexpr double EmHeight = LinePoints / BoxHeightEm;
constexpr double BaselineBelowTop = BoxAscentEm * EmHeight;
constexpr int A4HeightMm = 297;

// Cairo hands the document over in pieces, so each is added to the string behind `closure`, which
// must outlive the surface.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Paper PaperForLocale(const std::string& name) {
  if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.")) return LetterPaper;
  const locale_t locale = newlocale(LC_PAPER_MASK, name.c_str(), locale_t{});
  // A locale that is not installed cannot be opened and counts as Letter.
  if (locale == locale_t{}) return LetterPaper;
  // The C library answers this one with a number in place of a string.
  const auto height_mm =
      static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
  freelocale(locale);
  return height_mm == A4HeightMm ? A4Paper : LetterPaper;
}

Paper PaperFromLocale() {
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that is set and not empty decides alone: with LC_ALL=C and
    // LANG=de_DE.UTF-8 the answer is Letter, and LANG is not read.
    if (value != nullptr && *value != '\0') return PaperForLocale(value);
  }
  return LetterPaper;
}

namespace {

// One pitch of the font: a scaled font and the glyph index of each code.
struct Pitch {
  cairo_scaled_font_t* font = nullptr;
  std::array<unsigned long, 256> glyph{};
  std::array<std::string, 256> text;
  // Zero can mean "none missing" because the check starts at code 0x20.
  int missing = 0;  // the first code the font has no glyph for

  Pitch(cairo_font_face_t* face, int cell_dots) {
    cairo_matrix_t matrix, identity;
    // Width and height scale separately: dividing by the advance makes one glyph step exactly
    // `cell_dots` dots, while the height stays the same for both pitches.
    cairo_matrix_init_scale(&matrix, cell_dots * DotPoints / FontAdvanceEm, EmHeight);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would fit shapes and metrics to a pixel grid and upset the exact scale set above.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    font = cairo_scaled_font_create(face, &matrix, &identity, options);
    cairo_font_options_destroy(options);
    // Codes below 0x20 keep glyph 0 and an empty text.
    for (int code = 0x20; code < 0x100; ++code) {
      const char byte = static_cast<char>(code);
      text[code] = Cp437ToUtf8(std::string_view(&byte, 1));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text[code].data(),
                                           static_cast<int>(text[code].size()), &glyphs, &count,
                                           nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
          count == 1 && glyphs[0].index != 0) {
        glyph[code] = glyphs[0].index;
      } else if (missing == 0) {
        missing = code;  // the font would show its box for "no such glyph"
      }
      // The array was allocated by cairo, since `glyphs` went in as null.
      cairo_glyph_free(glyphs);
    }
  }
  ~Pitch() { cairo_scaled_font_destroy(font); }
  // A copy would destroy the same scaled font twice.
  Pitch(const Pitch&) = delete;
  Pitch& operator=(const Pitch&) = delete;
};

}  // namespace

struct PdfRenderer::Font {
  cairo_font_face_t* face = nullptr;
  ~Font() {
    if (face != nullptr) cairo_font_face_destroy(face);
  }
};

PdfRenderer::PdfRenderer() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(FontFamily));
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, wanted, &result);
  FcPatternDestroy(wanted);
  FcConfigDestroy(config);
  // Fontconfig answers with another family when it has none of this one.
  FcChar8* family = nullptr;
  if (found == nullptr || FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), FontFamily) != 0) {
    problem_ =
        std::string("the font ") + FontFamily + " is not installed (Debian: fonts-dejavu-core)";
    if (found != nullptr) FcPatternDestroy(found);
    return;
  }
  // From here on `font_` is set only while `problem_` is empty; the failures below reset it, and
  // Render relies on that to refuse.
  font_ = std::make_unique<Font>();
  font_->face = cairo_ft_font_face_create_for_pattern(found);
  FcPatternDestroy(found);
  if (cairo_font_face_status(font_->face) != CAIRO_STATUS_SUCCESS) {
    problem_ = std::string("cairo cannot use the font ") + FontFamily;
    font_.reset();
    return;
  }
  // A trial Pitch checks every code once, at startup. One width is enough, as both pitches take
  // their glyphs from the same face.
  if (const int missing = Pitch(font_->face, NormalCellDots).missing; missing != 0) {
    problem_ = std::string("the font ") + FontFamily + " has no glyph for code page 437 code " +
               std::to_string(missing);
    font_.reset();
  }
}

PdfRenderer::~PdfRenderer() = default;

namespace {

// Shows the glyphs of one line that have one pitch, each at its cell, with
// their text so the document reads back as the characters printed.
void ShowRun(cairo_t* cr, const Pitch& pitch, const PrintedLine& line, bool condensed, double left,
             double baseline) {
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  for (const PrintedGlyph& g : line.glyphs) {
    // The two pitches need different scaled fonts, so each call picks out its own glyphs and
    // leaves the others to the other call.
    if (g.condensed != condensed) continue;
    glyphs.push_back({pitch.glyph[g.code], left + g.x * DotPoints, baseline});
    const std::string& utf8 = pitch.text[g.code];
    // Ties the UTF-8 bytes of one character to its one glyph: code 0xC4, a horizontal box line, is
    // three bytes long and gives {3, 1}.
    clusters.push_back({static_cast<int>(utf8.size()), 1});
    text += utf8;
  }
  if (glyphs.empty()) return;
  cairo_set_scaled_font(cr, pitch.font);
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(),
                         static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
}

}  // namespace

bool PdfRenderer::Render(const std::vector<PrintedPage>& pages, const Paper& paper,
                         std::string& pdf, std::string& error) const {
  if (!font_) {
    error = problem_;
    return false;
  }
  // The callback only appends, so old content would end up in front of the new document.
  pdf.clear();
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(AppendToString, &pdf, paper.width, paper.height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qvdmenu");
  cairo_t* cr = cairo_create(surface);
  {
    const Pitch normal(font_->face, NormalCellDots);
    const Pitch condensed(font_->face, CondensedCellDots);
    // Centres the print line unless the margin asks for more: on a sheet 612 points wide, the
    // 576-point line leaves 18 points on each side, and a left margin of 20 would win over that.
    const double left = std::max((paper.width - PrintLineDots * DotPoints) / 2, paper.left_margin);
    const double top = std::max((paper.height - PaperLengthPoints) / 2, paper.top_margin);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const PrintedPage& page : pages) {
      for (const PrintedLine& line : page.lines) {
        // Rows count from the top of the page, so row 5 has its baseline 60 + 9.47 points below
        // `top`.
        const double baseline = top + line.row * LinePoints + BaselineBelowTop;
        ShowRun(cr, normal, line, false, left, baseline);
        ShowRun(cr, condensed, line, true, left, baseline);
      }
      // Runs for a page without lines too, which gives a blank sheet.
      cairo_show_page(cr);
    }
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the document, so the status is read only afterwards; before
  // that the string is incomplete and a late error would be missed.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

std::vector<PrintedPage> VirtualPrinter::Print(const std::string& job) {
  model_.Feed(reinterpret_cast<const uint8_t*>(job.data()), job.size());
  // Ends the sheet before the pages are taken, so the next job starts on a fresh one. The model
  // itself is kept, and the pitch with it.
  model_.TearOff();
  return model_.TakePages();
}

}  // namespace qvd
