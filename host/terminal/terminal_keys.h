// Terminal keys as the PC keyboard BIOS delivers them.
//
// The key strings of the terminal's description, as ncurses holds them with
// their KEY_* codes, are the first table the key decoder looks in
// (CursesKeyStrings; PcKeyForCurses maps the codes). A sequence the
// description does not know is decoded by ParseEscape, so that an unknown or
// modified key is dropped instead of acting as ESC.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "pc/machine.h"

namespace qvd {

// Scan codes beyond those the program reads (common/types.h has those).
constexpr uint8_t ScanShiftTab = 0x0F;
constexpr uint8_t ScanF1 = 0x3B;  // F1..F10 are 3Bh..44h
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanCentre = 0x4C;  // keypad 5
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanInsert = 0x52;
constexpr uint8_t ScanDelete = 0x53;
constexpr uint8_t ScanF11 = 0x85;
constexpr uint8_t ScanF12 = 0x86;

// The PC key for an ncurses function-key code (KEY_UP, KEY_F(1), ...), or
// nothing for codes without one (KEY_RESIZE, KEY_MOUSE, modified keys).
std::optional<PcKey> PcKeyForCurses(int key_code);
// The same, with the description's name for a code beyond KEY_MAX given
// (keyname's answer for it; empty for none).
std::optional<PcKey> PcKeyForCurses(int key_code, std::string_view code_name);

// One key string of the terminal's description and its PC key; nothing for
// keys the PC has no code for (modified keys, KEY_SUSPEND, ...).
struct KeyString {
  std::string bytes;
  std::optional<PcKey> key;
};

// The key strings of ncurses' current terminal description, each with the
// PC key of the code ncurses decodes it to (or none), sorted by their bytes.
// Mouse reports are left out: ParseEscape reads them whole. The sequences
// added with define_key are not listed: ParseEscape decodes them alike.
// Needs a current SCREEN.
std::vector<KeyString> CursesKeyStrings();

// The PC key for Alt with a printable ASCII character: the extended key of
// the BIOS (no character, the key's scan code), Shift not counted.
std::optional<PcKey> AltKeyForChar(char ch);

// The escape delay from the ESCDELAY variable's value: milliseconds from 0 to
// MaxEscapeDelayMs; anything else (unset, empty, not a number, negative,
// larger) gives DefaultEscapeDelayMs.
constexpr int DefaultEscapeDelayMs = 25;
constexpr int MaxEscapeDelayMs = 10000;
int EscapeDelayMs(const char* value);

// The PC key for a character typed: Enter (CR or LF) 13, Backspace (DEL or
// BS) 8, other ASCII as itself, a code page 437 letter as its code.
// Characters the PC has no code for give nothing.
std::optional<PcKey> PcKeyForChar(char32_t ch);

// What the characters after an ESC amount to.
struct EscapeParse {
  enum class Kind {
    Incomplete,  // a sequence has begun; more characters are needed
    LoneEsc,     // the ESC is the ESC key; the characters are keys of their own
    Key,         // a complete sequence for `key`
    Ignored,     // a complete sequence with no PC key (modified keys, mouse)
    PasteStart,  // bracketed paste begins (ESC [ 200 ~)
    PasteEnd,    // bracketed paste ends (ESC [ 201 ~)
    Answer,      // the terminal's device attributes (ESC [ ? ... c): it has
                 // shown everything sent before the question
    AltEscape,   // ESC ESC and what starts no sequence: Alt+Esc (AltEscKey);
                 // the characters after the second ESC are keys of their own
  };
  Kind kind = Kind::Incomplete;
  PcKey key;
};

// Decodes `tail`, the characters that followed an ESC. Covers the CSI
// (ESC [) and SS3 (ESC O) keys of xterm, rxvt, screen and tmux, the Linux
// console's ESC [ [ A..E, and the keypad in application keypad mode (ESC O p
// .. ESC O y, ESC O n, ESC O M) as the PC's keypad with NumLock off. ESC and
// one printable character is Alt with that key (a Key); ESC and a key's
// sequence is Alt with that key (rxvt's Alt+Up, ESC ESC [ A), and ESC ESC
// alone Alt+Esc; ESC before anything else stands alone.
EscapeParse ParseEscape(std::string_view tail);

// Alt+Esc as the PC's keyboard BIOS delivers it: an extended key, so that
// nothing takes it for ESC.
constexpr PcKey AltEscKey{0, 0x01};

// The PC's key for Alt with `key` (Alt+Up 0/98h, Alt+F1 0/68h, Alt with the
// keypad's Enter 0/A6h, ...); nothing for keys with no Alt code of their own
// (Shift+Tab, keypad 5, characters other than the keypad's).
std::optional<PcKey> AltKeyFor(PcKey key);

// What ESC ESC and `rest` amount to, given `inner`, what ESC and `rest`
// amount to: Alt with the key when `rest` is a key's sequence, Alt+Esc
// (AltEscape) when it starts none, and the ESC key before a paste mark or an
// answer of the terminal.
EscapeParse AltEscape(std::string_view rest, const EscapeParse& inner);

}  // namespace qvd
