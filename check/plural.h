// A count with its noun: "1 line", "2 lines".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvd {

inline std::string Plural(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace qvd
