// Host text made safe to write to a terminal.
#include "common/shown_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "pc/cp437.h"

namespace qvd {

namespace {

// The length of the valid UTF-8 character that starts `text` (1 to 4), or 0.
std::size_t CharLength(std::string_view text, char32_t& ch) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return 0;
  return length;
}

bool Control(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

// The code page 437 code of each glyph past ASCII, sorted by glyph. NUL and
// FFh are blanks like the space, which stands for itself.
using GlyphCodes = std::array<std::pair<char32_t, uint8_t>, 256 - 95 - 2>;

GlyphCodes MakeGlyphCodes() {
  GlyphCodes codes{};
  std::size_t n = 0;
  for (int code = 1; code < 255; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    codes[n++] = {Cp437ToUnicode(static_cast<uint8_t>(code)), static_cast<uint8_t>(code)};
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The page's code for a character: 0 when the page has no glyph for it.
uint8_t PageCode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<uint8_t>(ch);
  if (ch > 0 && ch < 0x20) return static_cast<uint8_t>(ch);  // its PC glyph
  if (ch == 0x7F) return 0x7F;
  static const GlyphCodes codes = MakeGlyphCodes();
  const auto found = std::lower_bound(codes.begin(), codes.end(), std::pair{ch, uint8_t{0}});
  return found != codes.end() && found->first == ch ? found->second : 0;
}

}  // namespace

std::string ShownOnTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    char32_t ch = 0;
    const std::size_t length = CharLength(text, ch);
    if (length == 0 || Control(ch)) {
      shown += '?';
      text.remove_prefix(length == 0 ? 1 : length);
    } else {
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return shown;
}

std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  while (!text.empty()) {
    char32_t ch = 0;
    const std::size_t length = CharLength(text, ch);
    valid.append(length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(0, length));
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return valid;
}

std::string HostTextOnPage(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    char32_t ch = 0;
    const std::size_t length = CharLength(text, ch);
    const uint8_t code = length == 0 ? 0 : PageCode(ch);
    shown += code == 0 ? '?' : static_cast<char>(code);
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return shown;
}

}  // namespace qvd
