// The README heap's limit: the rule on the bounds.
#include "common/readme_heap.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t GiB = std::size_t{1} << 30;

TEST(ReadmeHeapLimit, HalfOfTheSmallestKnownBoundAndAtMostOneGiB) {
  struct Case {
    MemoryBounds bounds;
    std::size_t limit;
  } cases[] = {
      {{std::nullopt, std::nullopt, 1000 * MiB, std::nullopt}, 500 * MiB},
      {{300 * MiB, 2000 * MiB, 1000 * MiB, std::nullopt}, 150 * MiB},
      {{std::nullopt, 100 * MiB, 1000 * MiB, std::nullopt}, 50 * MiB},
      {{std::nullopt, std::nullopt, 24 * GiB, 200 * MiB}, 100 * MiB},  // the cgroup's room counts
      {{std::nullopt, std::nullopt, 24 * GiB, std::nullopt}, GiB},     // the ceiling
      {{std::nullopt, std::nullopt, 3 * GiB, 8 * GiB}, GiB},
      {{}, 256 * MiB},                                     // nothing known
      {{std::nullopt, std::nullopt, std::nullopt, 0}, 0},  // a cgroup at its limit
  };
  for (const Case& c : cases) EXPECT_EQ(ReadmeHeapLimit(c.bounds), c.limit) << c.limit;
}

}  // namespace
}  // namespace qvd
