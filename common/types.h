// Shared types of every subsystem: texts, attributes and the text limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvd {

// A text is a string of code page 437 bytes.
using Text = std::string;

constexpr std::size_t MaxText = 255;        // most texts
constexpr std::size_t LineNodeText = 78;    // a README line as the viewer keeps it
constexpr std::size_t PrintLineText = 132;  // a manual line as it is printed

// Storing a text longer than a limit keeps its first characters.
inline Text Cut(std::string_view text, std::size_t limit) { return Text(text.substr(0, limit)); }

// An attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
using Attr = uint8_t;

constexpr Attr MakeAttr(int fore, int back) { return static_cast<Attr>((back * 16 + fore) & 0x7F); }

constexpr uint8_t Bel = 7;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEsc = 27;

// Scan codes of the extended keys the program reads (after a 0 character).
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPgUp = 0x49;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPgDn = 0x51;
constexpr uint8_t ScanF2 = 0x3C;  // a disk's whole description, in its file view
constexpr uint8_t ScanF3 = 0x3D;  // the browser: the highlighted disk's files

}  // namespace qvd
