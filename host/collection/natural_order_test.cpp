// Natural order: the table of pairs in the order they are shown.
#include "host/collection/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qvd {
namespace {

TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
  const std::vector<std::string> sorted = {
      "disk1.zip", "DISK2.ZIP", "Disk02b", "disk10.zip", "DISK10.ZIP.bak", "DISK100", "games",
      "GAMES2",    "games10",   "x",       "x0",         "x007",
  };
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(NaturalLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
    EXPECT_FALSE(NaturalLess(sorted[i + 1], sorted[i])) << sorted[i + 1] << " < " << sorted[i];
  }
  std::vector<std::string> shuffled(sorted.rbegin(), sorted.rend());
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  EXPECT_EQ(shuffled, sorted);
}

TEST(NaturalOrder, NamesThatDifferOnlyInCaseOrZerosStillHaveAnOrder) {
  EXPECT_NE(NaturalLess("A.ZIP", "a.zip"), NaturalLess("a.zip", "A.ZIP"));
  EXPECT_NE(NaturalLess("X01", "X1"), NaturalLess("X1", "X01"));
  EXPECT_FALSE(NaturalLess("same", "same"));
  // A number longer than any integer type still compares by its digits.
  EXPECT_TRUE(NaturalLess("D99999999999999999999999", "D100000000000000000000000"));
}

}  // namespace
}  // namespace qvd
