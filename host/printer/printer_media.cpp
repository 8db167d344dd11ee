// Choosing a print queue's sheet from its media attributes.
#include "host/printer/printer_media.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qvd {

namespace {

constexpr double PointsPerHundredthMm = 72.0 / 2540.0;
// Sizes in hundredths of a millimetre.
constexpr int LetterWidth = 21590, LetterHeight = 27940;
constexpr int A4Width = 21000, A4Height = 29700;
constexpr int SizeSlack = 100;  // names round to the millimetre or less

std::string Lower(std::string text) {
  // Through unsigned char, because tolower is undefined for a negative char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool Near(int a, int b) { return std::abs(a - b) <= SizeSlack; }

bool IsLetter(int w, int h) { return Near(w, LetterWidth) && Near(h, LetterHeight); }
// An A4 given as 8.27x11.69in comes to 21006 x 29693 and still matches. Letter is 590 wider, far
// beyond the slack, so no size is both.
bool IsA4(int w, int h) { return Near(w, A4Width) && Near(h, A4Height); }

// The size a self-describing name ends in (..._WxHin or ..._WxHmm).
std::optional<std::pair<int, int>> NamedSize(const std::string& name) {
  const auto at = name.rfind('_');
  if (at == std::string::npos) return std::nullopt;
  double w = 0, h = 0;
  char unit[3] = {};
  // All three fields must be read: "na_letter_8.5x11in" gives 8.5, 11 and "in", hence 21590 x
  // 27940. A name without a size or unit gives nothing.
  if (std::sscanf(name.c_str() + at + 1, "%lfx%lf%2s", &w, &h, unit) != 3) return std::nullopt;
  const std::string u = unit;
  const double scale = u == "in" ? 2540.0 : u == "mm" ? 100.0 : 0.0;
  if (scale == 0) return std::nullopt;
  return std::pair{static_cast<int>(std::lround(w * scale)),
                   static_cast<int>(std::lround(h * scale))};
}

std::optional<std::pair<int, int>> SizeOf(const std::string& media) {
  const std::string name = Lower(media);
  if (name == "letter" || name == "na_letter") return std::pair{LetterWidth, LetterHeight};
  if (name == "a4" || name == "iso_a4") return std::pair{A4Width, A4Height};
  return NamedSize(name);
}

bool SameSize(int w, int h, const Paper& paper) {
  return std::abs(w * PointsPerHundredthMm - paper.width) < SizeSlack * PointsPerHundredthMm &&
         std::abs(h * PointsPerHundredthMm - paper.height) < SizeSlack * PointsPerHundredthMm;
}

}  // namespace

std::optional<Paper> LetterOrA4(const std::string& media) {
  const auto size = SizeOf(media);
  if (!size) return std::nullopt;
  if (IsLetter(size->first, size->second)) return LetterPaper;
  if (IsA4(size->first, size->second)) return A4Paper;
  return std::nullopt;
}

Sheet ChooseSheet(const QueueMedia& queue, const Paper& user_paper) {
  Sheet sheet;
  // The paper is settled first, since the margins below are looked up by its size.
  if (const auto paper = LetterOrA4(queue.default_media)) {
    sheet.paper = *paper;
    sheet.media = queue.default_media;
  } else {
    sheet.paper = user_paper;
    // The first name of matching size wins. With none, `media` stays empty and the user's paper is
    // kept.
    for (const std::string& media : queue.supported) {
      const auto size = SizeOf(media);
      if (size && SameSize(size->first, size->second, user_paper)) {
        sheet.media = media;
        break;
      }
    }
  }
  // The largest margins listed for this size (a borderless entry beside a
  // bordered one must not win), else the largest the queue has at all.
  bool listed = false;
  int top = 0, left = 0;
  for (const MediaSize& size : queue.sizes) {
    if (!SameSize(size.width, size.height, sheet.paper)) continue;
    listed = true;
    // Top and left are maximised separately, so they may come from different entries.
    top = std::max(top, size.top);
    left = std::max(left, size.left);
  }
  // Tests the flag, not zero margins: a size listed only as borderless keeps its 0 and does not
  // get the queue's largest.
  if (!listed) {
    top = queue.top_margin;
    left = queue.left_margin;
  }
  // Replaces the margins that came with the Paper constant: 423 becomes about 11.99 points.
  sheet.paper.top_margin = top * PointsPerHundredthMm;
  sheet.paper.left_margin = left * PointsPerHundredthMm;
  return sheet;
}

}  // namespace qvd
