// The IBM PC character set, code page 437, as Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvd {

// The glyph a code shows on the PC's screen; never a control character.
char32_t Cp437ToUnicode(uint8_t code);

// Appends one Unicode character as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// A code page 437 text as UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace qvd
