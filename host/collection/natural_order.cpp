// Natural order: digit runs compared as numbers, letters without case.
#include "host/collection/natural_order.h"

#include <cctype>

namespace qvd {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// The run of digits from `at`, its leading zeros passed over.
std::string_view Number(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '0' && at + 1 < text.size() && Digit(text[at + 1])) ++at;
  const std::size_t start = at;
  while (at < text.size() && Digit(text[at])) ++at;
  return text.substr(start, at - start);
}

// -1, 0 or 1 as `a` comes before, with or after `b` in natural order.
int Compare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Digit(a[i]) && Digit(b[j])) {
      const std::string_view x = Number(a, i), y = Number(b, j);
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
      continue;
    }
    const int x = Lower(a[i++]), y = Lower(b[j++]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const int order = Compare(a, b);
  return order != 0 ? order < 0 : a < b;
}

}  // namespace qvd
