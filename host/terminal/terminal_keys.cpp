// Terminal keys as PC keys: ncurses key codes, typed characters, escape sequences.
#include "host/terminal/terminal_keys.h"

#include <curses.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/terminal/term_caps.h"
#include "pc/cp437.h"

namespace qvd {

namespace {

// Turns terminal input into PcKey values by three routes: ncurses key codes through a switch,
// typed characters through a code page 437 search, and the text after an ESC through a small
// parser. ParseEscape picks ParseCsi or ParseSs3 by the first character, and both use LetterKey
// for final letters. CursesKeyStrings joins the first route to the terminal's own key strings. The
// parser keeps no state: after Incomplete it must be given the whole tail again, with more
// characters added.
constexpr PcKey Extended(uint8_t scan) { return PcKey{0, scan}; }
constexpr PcKey Char(uint8_t ch) { return PcKey{ch, 0}; }

EscapeParse Found(PcKey key) { return {EscapeParse::Kind::Key, key}; }
EscapeParse Just(EscapeParse::Kind kind) { return {kind, {}}; }

// Besides digits, ':' and ';' the range holds '<', '=', '>' and '?', so a private prefix lands in
// the parameter string, where ParseCsi tests it.
bool IsParam(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// The numbers of a parameter string "n;m;...", missing ones as 1.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  for (;;) {
    const std::size_t semi = params.find(';');
    const std::string_view part = params.substr(0, semi);
    // from_chars leaves this 1 if the part has no leading digit or its number does not fit an int.
    int value = 1;
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), value);
    out.push_back(value);
    // The part is stored before this test, so the result has at least one element and callers may
    // read n[0]: "" gives {1}, "1;5" gives {1, 5}.
    if (semi == std::string_view::npos) return out;
    params.remove_prefix(semi + 1);
  }
}

// The keys whose sequences end in a letter: ESC [ A, ESC O A, ...
std::optional<PcKey> LetterKey(char final) {
  switch (final) {
    case 'A': return Extended(ScanUp);
    case 'B': return Extended(ScanDown);
    case 'C': return Extended(ScanRight);
    case 'D': return Extended(ScanLeft);
    case 'E': return Extended(ScanCentre);
    case 'G': return Extended(ScanCentre);  // Linux console keypad 5
    case 'H': return Extended(ScanHome);
    case 'F': return Extended(ScanEnd);
    case 'P': return Extended(ScanF1);
    case 'Q': return Extended(ScanF1 + 1);
    case 'R': return Extended(ScanF1 + 2);
    case 'S': return Extended(ScanF1 + 3);
    default: return std::nullopt;
  }
}

// The keys ESC [ n ~ of the VT220 keyboard, as xterm, rxvt and the Linux
// console number them.
std::optional<PcKey> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Extended(ScanHome);
    case 2: return Extended(ScanInsert);
    case 3: return Extended(ScanDelete);
    case 4:
    case 8: return Extended(ScanEnd);
    case 5: return Extended(ScanPgUp);
    case 6: return Extended(ScanPgDn);
    case 23: return Extended(ScanF11);
    case 24: return Extended(ScanF12);
    default: break;
  }
  // The numbering skips 16, hence two ranges: 15 gives 3Bh + 4 = 3Fh (F5), and 17 gives 3Bh + 5 =
  // 40h (F6).
  if (n >= 11 && n <= 15) return Extended(static_cast<uint8_t>(ScanF1 + n - 11));
  if (n >= 17 && n <= 21) return Extended(static_cast<uint8_t>(ScanF1 + 5 + n - 17));
  return std::nullopt;
}

// An unknown key still counts as a complete sequence, so its characters are dropped together and
// not read as typed keys.
EscapeParse KeyOrIgnored(std::optional<PcKey> key) {
  return key ? Found(*key) : Just(EscapeParse::Kind::Ignored);
}

// ESC [ params intermediates final. rxvt ends shifted keys with '$'.
EscapeParse ParseCsi(std::string_view body) {
  if (body.empty()) return Just(EscapeParse::Kind::Incomplete);
  if (body[0] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (body.size() < 2) return Just(EscapeParse::Kind::Incomplete);
    if (body[1] >= 'A' && body[1] <= 'E')
      return Found(Extended(static_cast<uint8_t>(ScanF1 + body[1] - 'A')));
    return Just(EscapeParse::Kind::Ignored);
  }
  // Tested before the general scan, where 'M' would pass as a final character and leave the three
  // bytes behind to be read as keys. The size of 4 counts the 'M' itself.
  if (body[0] == 'M') {  // X10 mouse report: three bytes follow
    return Just(body.size() < 4 ? EscapeParse::Kind::Incomplete : EscapeParse::Kind::Ignored);
  }
  std::size_t i = 0;
  while (i < body.size() && IsParam(body[i])) ++i;
  // '$' lies in the intermediate range, but the next loop stops at it so that it can serve as a
  // final: "2$" ends there, matches no letter and is ignored.
  const std::string_view params = body.substr(0, i);
  while (i < body.size() && IsIntermediate(body[i]) && body[i] != '$') ++i;
  if (i == body.size()) return Just(EscapeParse::Kind::Incomplete);
  const char final = body[i];
  if (!IsFinal(final) && final != '$') return Just(EscapeParse::Kind::Ignored);
  // Has to precede the private check below, which would drop this reply as well.
  if (!params.empty() && params[0] == '?' && final == 'c') return Just(EscapeParse::Kind::Answer);
  if (!params.empty() && !(params[0] >= '0' && params[0] <= '9')) {
    return Just(EscapeParse::Kind::Ignored);  // private: mouse, replies
  }
  const std::vector<int> n = Numbers(params);
  if (final == '~' && n[0] == 200) return Just(EscapeParse::Kind::PasteStart);
  if (final == '~' && n[0] == 201) return Just(EscapeParse::Kind::PasteEnd);
  // The second number is the modifier, and 1 means none: "1;1A" is still Up, while "1;5A" is
  // dropped.
  if (n.size() > 1 && n[1] != 1) return Just(EscapeParse::Kind::Ignored);  // modified
  if (final == '~') return KeyOrIgnored(TildeKey(n[0]));
  if (final == 'Z') return Found(Extended(ScanShiftTab));
  return KeyOrIgnored(LetterKey(final));
}

// The keypad's keys in application keypad mode, ESC O and a letter, as the
// PC's keypad gives them with NumLock off: the digits are the cursor keys
// printed on them, the operators their characters.
std::optional<PcKey> KeypadKey(char final) {
  static constexpr uint8_t Digits[] = {ScanInsert, ScanEnd,   ScanDown, ScanPgDn, ScanLeft,
                                       ScanCentre, ScanRight, ScanHome, ScanUp,   ScanPgUp};
  if (final >= 'p' && final <= 'y') return Extended(Digits[final - 'p']);
  switch (final) {
    case 'n': return Extended(ScanDelete);
    case 'M': return Char(KeyEnter);
    case 'j': return Char('*');
    case 'k': return Char('+');
    case 'l': return Char(',');
    case 'm': return Char('-');
    case 'o': return Char('/');
    case 'X': return Char('=');
    default: return std::nullopt;
  }
}

// ESC O final: cursor keys in application mode, F1..F4, and the keypad in
// application keypad mode.
EscapeParse ParseSs3(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() && IsParam(body[i])) ++i;
  if (i == body.size()) return Just(EscapeParse::Kind::Incomplete);
  const char final = body[i];
  if (i > 0) return Just(EscapeParse::Kind::Ignored);  // modified
  if (auto key = KeypadKey(final)) return Found(*key);
  return KeyOrIgnored(LetterKey(final));
}

// The keypad's keys that terminal descriptions name beyond the standard
// ones (xterm's ka2, kpZRO, ...), each with the letter that follows its
// ESC O.
std::optional<PcKey> KeypadKeyNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, char> Names[] = {
      {"ka2", 'x'},   {"kb1", 't'},   {"kb3", 'v'},   {"kc2", 'r'},
      {"kp5", 'u'},   {"kpZRO", 'p'}, {"kpDOT", 'n'}, {"kpADD", 'k'},
      {"kpSUB", 'm'}, {"kpMUL", 'j'}, {"kpDIV", 'o'}, {"kpCMA", 'l'},
  };
  for (const auto& [known, final] : Names) {
    if (name == known) return KeypadKey(final);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> PcKeyForCurses(int key_code) {
  const char* name = key_code > KEY_MAX ? keyname(key_code) : nullptr;
  return PcKeyForCurses(key_code, name != nullptr ? name : "");
}

std::optional<PcKey> PcKeyForCurses(int key_code, std::string_view code_name) {
  if (key_code >= KEY_F(1) && key_code <= KEY_F(10)) {
    return Extended(static_cast<uint8_t>(ScanF1 + key_code - KEY_F(1)));
  }
  switch (key_code) {
    case KEY_UP: return Extended(ScanUp);
    case KEY_DOWN: return Extended(ScanDown);
    case KEY_LEFT: return Extended(ScanLeft);
    case KEY_RIGHT: return Extended(ScanRight);
    case KEY_PPAGE:
    case KEY_A3: return Extended(ScanPgUp);
    case KEY_NPAGE:
    case KEY_C3: return Extended(ScanPgDn);
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return Extended(ScanHome);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT: return Extended(ScanEnd);
    case KEY_B2: return Extended(ScanCentre);
    case KEY_IC: return Extended(ScanInsert);
    case KEY_DC: return Extended(ScanDelete);
    case KEY_F(11): return Extended(ScanF11);
    case KEY_F(12): return Extended(ScanF12);
    case KEY_BTAB: return Extended(ScanShiftTab);
    case KEY_ENTER: return Char(KeyEnter);
    case KEY_BACKSPACE: return Char(8);
    default: break;
  }
  // Codes beyond KEY_MAX are the description's own key names, known only to
  // the current screen.
  if (key_code > KEY_MAX && !code_name.empty()) return KeypadKeyNamed(code_name);
  return std::nullopt;
}

std::optional<PcKey> PcKeyForChar(char32_t ch) {
  // Enter and Backspace come before the ASCII line, which would pass LF and the other control
  // characters through unchanged.
  if (ch == '\r' || ch == '\n') return Char(KeyEnter);
  if (ch == 0x7F || ch == 0x08) return Char(8);
  if (ch < 0x7F) return Char(static_cast<uint8_t>(ch));
  // Searches upwards, so the lowest matching code wins; U+00E9 is found at 82h. FFh is not
  // searched.
  for (int code = 0x80; code <= 0xFE; ++code) {
    if (Cp437ToUnicode(static_cast<uint8_t>(code)) == ch) return Char(static_cast<uint8_t>(code));
  }
  return std::nullopt;
}

EscapeParse ParseEscape(std::string_view tail) {
  if (tail.empty()) return Just(EscapeParse::Kind::Incomplete);
  if (tail[0] == '\033') return AltEscape(tail.substr(1), ParseEscape(tail.substr(1)));
  if (tail[0] == '[') return ParseCsi(tail.substr(1));
  if (tail[0] == 'O') return ParseSs3(tail.substr(1));
  if (tail.size() == 1) {
    if (auto alt = AltKeyForChar(tail[0])) {
      // Alt+] and Alt+} are 1B00h, whose scan code the viewer takes for
      // ESC (27) in place of the 0: the viewer would close on them.
      if (alt->scan == KeyEsc) return Just(EscapeParse::Kind::Ignored);
      return Found(*alt);
    }
  }
  return Just(EscapeParse::Kind::LoneEsc);
}

std::optional<PcKey> AltKeyFor(PcKey key) {
  if (key.ch == 0) {
    // The cursor keys, Home to Del (47h..53h), are 50h further on with Alt
    // (97h..A3h); keypad 5 has no Alt code.
    for (uint8_t scan : {ScanHome, ScanUp, ScanPgUp, ScanLeft, ScanRight, ScanEnd, ScanDown,
                         ScanPgDn, ScanInsert, ScanDelete}) {
      if (key.scan == scan) return Extended(static_cast<uint8_t>(scan + 0x50));
    }
    if (key.scan >= ScanF1 && key.scan < ScanF1 + 10)
      return Extended(static_cast<uint8_t>(key.scan + 0x2D));  // 68h..71h
    if (key.scan == ScanF11 || key.scan == ScanF12)
      return Extended(static_cast<uint8_t>(key.scan + 6));  // 8Bh, 8Ch
    return std::nullopt;
  }
  // The keypad's Enter and operators, the only characters a sequence gives.
  switch (key.ch) {
    case KeyEnter: return Extended(0xA6);
    case '*': return Extended(0x37);
    case '-': return Extended(0x4A);
    case '+': return Extended(0x4E);
    case '/': return Extended(0xA4);
    default: return std::nullopt;
  }
}

EscapeParse AltEscape(std::string_view rest, const EscapeParse& inner) {
  using Kind = EscapeParse::Kind;
  if (rest.empty()) return Just(Kind::Incomplete);
  if (rest[0] != '[' && rest[0] != 'O') return Just(Kind::AltEscape);
  switch (inner.kind) {
    case Kind::Key: return KeyOrIgnored(AltKeyFor(inner.key));
    case Kind::Incomplete:
    case Kind::Ignored: return inner;
    // Neither comes with Alt: the ESC key was pressed just before.
    case Kind::PasteStart:
    case Kind::PasteEnd:
    case Kind::Answer: return Just(Kind::LoneEsc);
    case Kind::LoneEsc:
    case Kind::AltEscape: break;
  }
  return Just(Kind::AltEscape);
}

// The position in a row is added to the row's first scan code, so both strings of a row must list
// the same keys in the same order. 'x' and 'X' are at index 2 of the fourth row: 2Bh + 2 = 2Dh.
std::optional<PcKey> AltKeyForChar(char ch) {
  // The US keyboard's rows, unshifted and shifted, and the scan code of each
  // row's first key. The digit row's Alt codes are 78h..83h.
  struct Row {
    const char* plain;
    const char* shifted;
    uint8_t first_scan;
  };
  static constexpr Row Rows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 0x78},
      {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
      {" ", " ", 0x39},
  };
  // strchr would match the terminating zero of the first string and give a scan code past the end
  // of the row.
  if (ch == '\0') return std::nullopt;
  for (const Row& row : Rows) {
    for (const char* keys : {row.plain, row.shifted}) {
      if (const char* at = std::strchr(keys, ch)) {
        return Extended(static_cast<uint8_t>(row.first_scan + (at - keys)));
      }
    }
  }
  return std::nullopt;
}

int EscapeDelayMs(const char* value) {
  if (value == nullptr || *value == '\0') return DefaultEscapeDelayMs;
  int ms = 0;
  const char* end = value + std::strlen(value);
  // from_chars accepts neither leading blanks nor '+', so " 50" and "+50" fail; "12ms" parses as
  // 12 but stops short of the end, and a number too large for int sets the error.
  const auto [at, error] = std::from_chars(value, end, ms);
  if (error != std::errc() || at != end || ms < 0 || ms > MaxEscapeDelayMs)
    return DefaultEscapeDelayMs;
  return ms;
}

std::vector<KeyString> CursesKeyStrings() {
  std::vector<KeyString> table;
  for (const TermKeyString& key : TermKeyStrings()) {
    if (key.code == KEY_MOUSE) continue;  // mouse reports: ParseEscape reads them whole
    table.push_back(KeyString{key.bytes, PcKeyForCurses(key.code, key.code_name)});
  }
  std::stable_sort(table.begin(), table.end(),
                   [](const KeyString& a, const KeyString& b) { return a.bytes < b.bytes; });
  table.erase(
      std::unique(table.begin(), table.end(),
                  [](const KeyString& a, const KeyString& b) { return a.bytes == b.bytes; }),
      table.end());
  return table;
}

}  // namespace qvd
