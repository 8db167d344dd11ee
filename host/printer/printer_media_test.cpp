// The sheet a print queue's jobs are laid out on, from its media attributes.
#include "host/printer/printer_media.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

TEST(QueueSheet, QueuePaperWhenLetterOrA4ElseTheUsers) {
  const MediaSize a4{21000, 29700, 423, 500};
  const MediaSize a4_borderless{21000, 29700, 0, 0};
  const MediaSize letter{21590, 27940, 1270, 635};
  struct Case {
    const char* default_media;
    std::vector<std::string> supported;
    std::vector<MediaSize> sizes;
    Paper user;
    double width;       // of the sheet chosen
    const char* media;  // sent with the job
    int top, left;      // margins, hundredths of a millimetre
  };
  const Case cases[] = {
      {"iso_a4_210x297mm",
       {},
       {a4, letter},
       LetterPaper,
       A4Paper.width,
       "iso_a4_210x297mm",
       423,
       500},
      {"na_letter_8.5x11in",
       {},
       {a4, letter},
       A4Paper,
       LetterPaper.width,
       "na_letter_8.5x11in",
       1270,
       635},
      {"A4", {}, {}, LetterPaper, A4Paper.width, "A4", 0, 0},
      {"Letter", {}, {}, A4Paper, LetterPaper.width, "Letter", 0, 0},
      // A bordered and a borderless A4: the page keeps inside the border.
      {"iso_a4_210x297mm",
       {},
       {a4_borderless, a4},
       A4Paper,
       A4Paper.width,
       "iso_a4_210x297mm",
       423,
       500},
      // Legal: the user's paper, by the queue's name for it, if it has one.
      {"na_legal_8.5x14in",
       {"na_legal_8.5x14in", "iso_a4_210x297mm"},
       {a4},
       A4Paper,
       A4Paper.width,
       "iso_a4_210x297mm",
       423,
       500},
      {"na_legal_8.5x14in", {"na_legal_8.5x14in"}, {}, LetterPaper, LetterPaper.width, "", 0, 0},
      {"", {}, {}, A4Paper, A4Paper.width, "", 0, 0},
  };
  for (const Case& c : cases) {
    QueueMedia queue{c.default_media, c.supported, c.sizes, 0, 0};
    const Sheet sheet = ChooseSheet(queue, c.user);
    EXPECT_DOUBLE_EQ(sheet.paper.width, c.width) << c.default_media;
    EXPECT_EQ(sheet.media, c.media) << c.default_media;
    EXPECT_NEAR(sheet.paper.top_margin, c.top * 72.0 / 2540, 1e-9) << c.default_media;
    EXPECT_NEAR(sheet.paper.left_margin, c.left * 72.0 / 2540, 1e-9) << c.default_media;
  }
  // No margins listed for the size: the largest the queue has.
  QueueMedia queue{"iso_a4_210x297mm", {}, {letter}, 635, 300};
  EXPECT_NEAR(ChooseSheet(queue, LetterPaper).paper.top_margin, 635 * 72.0 / 2540, 1e-9);
}

}  // namespace
}  // namespace qvd
