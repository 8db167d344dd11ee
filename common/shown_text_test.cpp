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

}  // namespace
}  // namespace qvd
