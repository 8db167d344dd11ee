// The code page 437 glyphs a window's frame is made of: double horizontal
// lines, single vertical ones, and the title set between ╡ and ╞. The
// windows draw them; the terminal finds windows on the page by them.
#pragma once

#include <cstdint>

namespace qvd {

constexpr uint8_t FrameTopLeft = 0xD5;      // ╒
constexpr uint8_t FrameTopRight = 0xB8;     // ╕
constexpr uint8_t FrameBottomLeft = 0xD4;   // ╘
constexpr uint8_t FrameBottomRight = 0xBE;  // ╛
constexpr uint8_t FrameHorizontal = 0xCD;   // ═
constexpr uint8_t FrameVertical = 0xB3;     // │
constexpr uint8_t FrameTitleOpen = 0xB5;    // ╡
constexpr uint8_t FrameTitleClose = 0xC6;   // ╞

}  // namespace qvd
