// Text handed across a module's table of C calls: copied into a buffer the
// caller owns, cut to fit, always NUL-terminated.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace qvd {

// Copies at most size - 1 bytes of `text` and a NUL (nothing when size is
// 0); returns the whole length of `text`.
inline std::size_t CopyCText(std::string_view text, char* buffer, std::size_t size) {
  if (size > 0) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

}  // namespace qvd
