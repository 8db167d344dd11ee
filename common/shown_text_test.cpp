// Host text shown on a terminal: no control character or broken UTF-8 gets
// through, everything else is kept.
#include "common/shown_text.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

TEST(ShownOnTerminal, ControlsAndBrokenUtf8BecomeQuestionMarks) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain disk.zip", "plain disk.zip"},
      {"d\xC3\xBC \xE2\x95\x90 \xF0\x9F\x92\xBE", "d\xC3\xBC \xE2\x95\x90 \xF0\x9F\x92\xBE"},
      {"evil\x1b]0;title\x07.zip", "evil?]0;title?.zip"},
      {"two\nlines\r\t", "two?lines??"},
      {"del\x7F", "del?"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 ?31m"},  // U+009B, the one-byte CSI
      {"raw \x9B"
       "31m \xFF \xC3",
       "raw ?31m ? ?"},  // no UTF-8 at all, or cut
      {"overlong \xC0\x9B \xE0\x80\x9B", "overlong ?? ???"},
      {"surrogate \xED\xA0\x80", "surrogate ???"},
      {std::string("nul\0x", 5), "nul?x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.text;
}

// Host names on the page: the letters code page 437 has show as themselves,
// others as '?', as does broken UTF-8; a control character shows its glyph.
TEST(HostTextOnPage, LettersThePageHasAndQuestionMarksForTheRest) {
  struct Case {
    std::string text;
    std::string page;
  };
  const Case cases[] = {
      {"GAMES\\ALPHA.ZIP", "GAMES\\ALPHA.ZIP"},
      {"\xC3\x91"
       "and\xC3\xBA",
       "\xA5"
       "and\xA3"},  // Ñandú
      {"\xC3\x9C"
       "ber\\Caf\xC3\xA9.zip",
       "\x9A"
       "ber\\Caf\x82.zip"},                                                    // Über\Café.zip
      {"\xC3\x9F \xCE\xB1 \xE2\x95\x90 \xE2\x82\xA7", "\xE1 \xE0 \xCD \x9E"},  // ß α ═ ₧
      {"\xE2\x98\xBA \xE2\x8C\x82", "\x01 \x7F"},                              // ☺ ⌂
      {"\xE6\x97\xA5\xE6\x9C\xAC.zip \xF0\x9F\x92\xBE", "??.zip ?"},           // 日本, a floppy
      {"\xC3\x80 \xC2\xA0", "? ?"},  // À and the no-break space: not on the page
      {"evil\x1b]0;x\x07", "evil\x1b]0;x\x07"},
      {"c1 \xC2\x9B", "c1 ?"},
      {"latin-1 \xD1"
       "and\xFA \xC3",
       "latin-1 ?and? ?"},
      {std::string("nul\0x", 5), "nul?x"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostTextOnPage(c.text), c.page) << c.text;
}

}  // namespace
}  // namespace qvd
