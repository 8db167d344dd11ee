// Code page 437 glyphs for terminals without Unicode: line drawing and ASCII stand-ins.
#include "host/terminal/terminal_glyphs.h"

namespace qvd {

namespace {

using B = BoxPiece;

// B3h..DAh, the box-drawing range of code page 437.
constexpr BoxPiece Boxes[0xDA - 0xB3 + 1] = {
    B::Vertical,   B::TeeLeft,    B::TeeLeft,
    B::TeeLeft,  // B3 │ ┤ ╡ ╢
    B::UpperRight, B::UpperRight, B::TeeLeft,
    B::Vertical,  // B7 ╖ ╕ ╣ ║
    B::UpperRight, B::LowerRight, B::LowerRight,
    B::LowerRight,  // BB ╗ ╝ ╜ ╛
    B::UpperRight, B::LowerLeft,  B::TeeUp,
    B::TeeDown,  // BF ┐ └ ┴ ┬
    B::TeeRight,   B::Horizontal, B::Cross,
    B::TeeRight,  // C3 ├ ─ ┼ ╞
    B::TeeRight,   B::LowerLeft,  B::UpperLeft,
    B::TeeUp,  // C7 ╟ ╚ ╔ ╩
    B::TeeDown,    B::TeeRight,   B::DoubleHorizontal,
    B::Cross,  // CB ╦ ╠ ═ ╬
    B::TeeUp,      B::TeeUp,      B::TeeDown,
    B::TeeDown,  // CF ╧ ╨ ╤ ╥
    B::LowerLeft,  B::LowerLeft,  B::UpperLeft,
    B::UpperLeft,  // D3 ╙ ╘ ╒ ╓
    B::Cross,      B::Cross,      B::LowerRight,
    B::UpperLeft,  // D7 ╫ ╪ ┘ ┌
};

// Stand-ins for 00h..1Fh (the PC's glyphs for the control codes), 7Fh, and
// 80h..FFh; ' ' where a glyph has no likeness in ASCII.
constexpr char Low[] =
    " oo****o#o#oodd*><|!PS-|^v><L-^v"  // 00..1F: ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    "^";                                // 7F ⌂
constexpr char High[] =
    "CueaaaaceeeiiiAA"   // 80 Çüéâäàåçêëèïîì ÄÅ
    "EaAooouuyOUcLYPf"   // 90 ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--//!<>"   // A0 áíóúñÑªº¿⌐¬½¼¡«»
    "###............."   // B0 ░▒▓, then box glyphs (AsciiBox)
    "................"   // C0 box glyphs
    "...........#####"   // D0 box glyphs, then █▄▌▐▀
    "aBGpSsutFOOd8fen"   // E0 αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><()/~o..vn2# ";  // F0 ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■, FF blank

static_assert(sizeof Low == 32 + 1 + 1 && sizeof High == 128 + 1);

}  // namespace

BoxPiece BoxPieceFor(uint8_t code) {
  if (code < 0xB3 || code > 0xDA) return BoxPiece::None;
  return Boxes[code - 0xB3];
}

char AsciiBox(BoxPiece piece) {
  switch (piece) {
    case BoxPiece::None: return ' ';
    case BoxPiece::Vertical: return '|';
    case BoxPiece::Horizontal: return '-';
    case BoxPiece::DoubleHorizontal: return '=';
    default: return '+';
  }
}

char Cp437ToAscii(uint8_t code) {
  if (const BoxPiece piece = BoxPieceFor(code); piece != BoxPiece::None) return AsciiBox(piece);
  if (code < 0x20) return Low[code];
  if (code == 0x7F) return Low[32];
  if (code < 0x80) return static_cast<char>(code);
  return High[code - 0x80];
}

}  // namespace qvd
