// The key decoding of the terminal machine: ncurses' key codes, typed
// characters, Alt with a character, ESCDELAY, and the escape sequences that
// the terminal description does not list.
#include <gtest/gtest.h>

#include <vector>

#include "host/terminal/terminal_keys.h"

#include <curses.h>

namespace qvd {
namespace {

using Kind = EscapeParse::Kind;

struct EscapeCase {
  const char* tail;  // what follows the ESC
  Kind kind;
  PcKey key = {};
};

PcKey X(uint8_t scan) { return PcKey{0, scan}; }
PcKey C(uint8_t ch) { return PcKey{ch, 0}; }

TEST(TerminalKeys, EscapeSequencesOfTheUsualTerminals) {
  const EscapeCase cases[] = {
      // cursor keys, normal (CSI) and application (SS3) mode
      {"[A", Kind::Key, X(ScanUp)},
      {"OA", Kind::Key, X(ScanUp)},
      {"[B", Kind::Key, X(ScanDown)},
      {"OB", Kind::Key, X(ScanDown)},
      {"[C", Kind::Key, X(ScanRight)},
      {"OD", Kind::Key, X(ScanLeft)},
      // Home and End of xterm, rxvt, screen, tmux and the Linux console
      {"[H", Kind::Key, X(ScanHome)},
      {"OH", Kind::Key, X(ScanHome)},
      {"[1~", Kind::Key, X(ScanHome)},
      {"[7~", Kind::Key, X(ScanHome)},
      {"[F", Kind::Key, X(ScanEnd)},
      {"OF", Kind::Key, X(ScanEnd)},
      {"[4~", Kind::Key, X(ScanEnd)},
      {"[8~", Kind::Key, X(ScanEnd)},
      {"[5~", Kind::Key, X(ScanPgUp)},
      {"[6~", Kind::Key, X(ScanPgDn)},
      {"[2~", Kind::Key, X(ScanInsert)},
      {"[3~", Kind::Key, X(ScanDelete)},
      // function keys
      {"OP", Kind::Key, X(ScanF1)},
      {"OS", Kind::Key, X(0x3E)},
      {"[[A", Kind::Key, X(ScanF1)},
      {"[[E", Kind::Key, X(0x3F)},
      {"[11~", Kind::Key, X(ScanF1)},
      {"[15~", Kind::Key, X(0x3F)},
      {"[17~", Kind::Key, X(0x40)},
      {"[21~", Kind::Key, X(0x44)},
      {"[23~", Kind::Key, X(ScanF11)},
      {"[24~", Kind::Key, X(ScanF12)},
      // application keypad: the PC's keypad with NumLock off
      {"OM", Kind::Key, C(13)},
      {"Op", Kind::Key, X(ScanInsert)},
      {"Oq", Kind::Key, X(ScanEnd)},
      {"Or", Kind::Key, X(ScanDown)},
      {"Os", Kind::Key, X(ScanPgDn)},
      {"Ot", Kind::Key, X(ScanLeft)},
      {"Ou", Kind::Key, X(ScanCentre)},
      {"Ov", Kind::Key, X(ScanRight)},
      {"Ow", Kind::Key, X(ScanHome)},
      {"Ox", Kind::Key, X(ScanUp)},
      {"Oy", Kind::Key, X(ScanPgUp)},
      {"On", Kind::Key, X(ScanDelete)},
      {"Oj", Kind::Key, C('*')},
      {"Ok", Kind::Key, C('+')},
      {"Om", Kind::Key, C('-')},
      {"Oo", Kind::Key, C('/')},
      // modified keys, rxvt's shifted keys and mouse reports are no keys
      {"[1;5A", Kind::Ignored},
      {"[5;2~", Kind::Ignored},
      {"O5P", Kind::Ignored},
      {"[a", Kind::Ignored},
      {"Oa", Kind::Ignored},
      {"[2$", Kind::Ignored},
      {"[<0;10;5M", Kind::Ignored},
      {"[M !!", Kind::Ignored},
      {"[99~", Kind::Ignored},
      // paste brackets
      {"[200~", Kind::PasteStart},
      {"[201~", Kind::PasteEnd},
      // the terminal's device attributes, the answer to ESC [ c; other
      // private replies are no keys
      {"[?1;2c", Kind::Answer},
      {"[?62;1;4c", Kind::Answer},
      {"[?1;2R", Kind::Ignored},
      {"[?1;2", Kind::Incomplete},
      // not yet complete
      {"", Kind::Incomplete},
      {"[", Kind::Incomplete},
      {"O", Kind::Incomplete},
      {"[15;2", Kind::Incomplete},
      {"[[", Kind::Incomplete},
      {"[M !", Kind::Incomplete},
      {"[<0;10", Kind::Incomplete},
      // ESC and a printable character: Alt with that key, an extended key
      {"x", Kind::Key, X(0x2D)},
      {"X", Kind::Key, X(0x2D)},
      {"1", Kind::Key, X(0x78)},
      // except Alt+] and Alt+} (1B00h), whose scan code would read as ESC
      {"]", Kind::Ignored},
      {"}", Kind::Ignored},
      // ESC and a key's sequence: Alt with that key, as the PC codes it
      {"\033[A", Kind::Key, X(0x98)},
      {"\033OA", Kind::Key, X(0x98)},
      {"\033[B", Kind::Key, X(0xA0)},
      {"\033[D", Kind::Key, X(0x9B)},
      {"\033[C", Kind::Key, X(0x9D)},
      {"\033[7~", Kind::Key, X(0x97)},
      {"\033[8~", Kind::Key, X(0x9F)},
      {"\033[5~", Kind::Key, X(0x99)},
      {"\033[6~", Kind::Key, X(0xA1)},
      {"\033[3~", Kind::Key, X(0xA3)},
      {"\033[11~", Kind::Key, X(0x68)},
      {"\033[24~", Kind::Key, X(0x8C)},
      {"\033Ox", Kind::Key, X(0x98)},
      {"\033OM", Kind::Key, X(0xA6)},
      {"\033[Z", Kind::Ignored},
      {"\033Ou", Kind::Ignored},
      {"\033Op", Kind::Key, X(0xA2)},
      {"\033[1;5A", Kind::Ignored},
      {"\033[5", Kind::Incomplete},
      // ESC ESC alone waits: Alt+Esc once its time is up; before what starts
      // no sequence it is Alt+Esc at once, and that is read again
      {"\033", Kind::Incomplete},
      {"\033x", Kind::AltEscape},
      {"\033\r", Kind::AltEscape},
      {"\033\033", Kind::AltEscape},
      // the ESC key, just before a paste or an answer of the terminal
      {"\033[200~", Kind::LoneEsc},
      {"\033[?1;2c", Kind::LoneEsc},
      // ESC then something that starts no sequence: the ESC key, then that
      {"\r", Kind::LoneEsc},
      {"\x7F", Kind::LoneEsc},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(std::string("ESC ") + c.tail);
    const EscapeParse parse = ParseEscape(c.tail);
    EXPECT_EQ(static_cast<int>(parse.kind), static_cast<int>(c.kind));
    if (c.kind == Kind::Key) {
      EXPECT_EQ(parse.key.ch, c.key.ch);
      EXPECT_EQ(parse.key.scan, c.key.scan);
    }
  }
}

TEST(TerminalKeys, CursesKeyCodes) {
  const std::pair<int, PcKey> cases[] = {
      {KEY_UP, X(ScanUp)},       {KEY_DOWN, X(ScanDown)},  {KEY_LEFT, X(ScanLeft)},
      {KEY_RIGHT, X(ScanRight)}, {KEY_PPAGE, X(ScanPgUp)}, {KEY_NPAGE, X(ScanPgDn)},
      {KEY_HOME, X(ScanHome)},   {KEY_END, X(ScanEnd)},    {KEY_FIND, X(ScanHome)},
      {KEY_SELECT, X(ScanEnd)},  {KEY_A1, X(ScanHome)},    {KEY_C3, X(ScanPgDn)},
      {KEY_IC, X(ScanInsert)},   {KEY_DC, X(ScanDelete)},  {KEY_F(1), X(ScanF1)},
      {KEY_F(10), X(0x44)},      {KEY_F(11), X(ScanF11)},  {KEY_F(12), X(ScanF12)},
      {KEY_ENTER, C(13)},        {KEY_BACKSPACE, C(8)},
  };
  for (const auto& [code, key] : cases) {
    SCOPED_TRACE(keyname(code));
    const auto got = PcKeyForCurses(code);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->ch, key.ch);
    EXPECT_EQ(got->scan, key.scan);
  }
  for (int code : {KEY_RESIZE, KEY_MOUSE, KEY_F(13), KEY_MAX + 5}) {
    EXPECT_FALSE(PcKeyForCurses(code).has_value()) << code;
  }
}

// No Alt code is one the program takes for a key it acts on: Enter, ESC, or
// the extended keys it reads, whose scan codes count as their letters too.
TEST(TerminalKeys, AltWithAKeyIsNoKeyTheProgramActsOn) {
  std::vector<PcKey> keys = {X(ScanF11), X(ScanF12), C(13), C('*'), C('-'), C('+'), C('/')};
  for (uint8_t scan = ScanF1; scan < ScanF1 + 10; ++scan) keys.push_back(X(scan));
  for (uint8_t scan = ScanHome; scan <= ScanDelete; ++scan) keys.push_back(X(scan));
  int coded = 0;
  for (const PcKey& key : keys) {
    const auto alt = AltKeyFor(key);
    if (!alt) continue;
    ++coded;
    EXPECT_EQ(alt->ch, 0);
    for (uint8_t acted :
         {KeyEnter, KeyEsc, ScanHome, ScanUp, ScanPgUp, ScanEnd, ScanDown, ScanPgDn})
      EXPECT_NE(alt->scan, acted) << int(key.ch) << "/" << int(key.scan);
  }
  EXPECT_EQ(coded, 12 + 10 + 5);  // 4Ah, 4Ch (keypad 5) and 4Eh are no cursor keys
  for (uint8_t acted : {KeyEnter, KeyEsc}) EXPECT_NE(AltEscKey.scan, acted);
  EXPECT_EQ(AltEscKey.ch, 0);
}

TEST(TerminalKeys, AltWithEachPrintableCharacterIsItsExtendedKey) {
  const std::pair<char, uint8_t> cases[] = {
      {'q', 0x10}, {'p', 0x19}, {'a', 0x1E}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32},
      {'Z', 0x2C}, {'1', 0x78}, {'0', 0x81}, {'-', 0x82}, {'=', 0x83}, {'+', 0x83},
      {'[', 0x1A}, {'}', 0x1B}, {';', 0x27}, {'"', 0x28}, {'~', 0x29}, {'\\', 0x2B},
      {'|', 0x2B}, {'/', 0x35}, {'?', 0x35}, {' ', 0x39},
  };
  for (const auto& [typed, scan] : cases) {
    const auto got = AltKeyForChar(typed);
    ASSERT_TRUE(got.has_value()) << typed;
    EXPECT_EQ(got->ch, 0) << typed;
    EXPECT_EQ(got->scan, scan) << typed;
  }
  for (char c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(AltKeyForChar(c).has_value()) << c;
  for (char c : {'\0', '\t', '\r', '\x1B', '\x7F'})
    EXPECT_FALSE(AltKeyForChar(c).has_value()) << int(c);
}

TEST(TerminalKeys, EscapeDelayFromTheEnvironment) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 25}, {"", 25},      {"abc", 25},
      {"-5", 25},    {"12ms", 25},  {" 50", 25},
      {"+50", 25},   {"10001", 25}, {"99999999999999999999", 25},
      {"0", 0},      {"100", 100},  {"10000", 10000},
  };
  for (const auto& [value, ms] : cases) {
    EXPECT_EQ(EscapeDelayMs(value), ms) << (value ? value : "(unset)");
  }
}

TEST(TerminalKeys, TypedCharacters) {
  const std::pair<char32_t, uint8_t> cases[] = {{U'\r', 13},       {U'\n', 13},      {0x7F, 8},
                                                {U'\t', 9},        {U'a', 'a'},      {U'~', '~'},
                                                {U'\u00E9', 0x82}, {U'\u2591', 0xB0}};
  for (const auto& [typed, code] : cases) {
    const auto got = PcKeyForChar(typed);
    ASSERT_TRUE(got.has_value()) << static_cast<uint32_t>(typed);
    EXPECT_EQ(got->ch, code) << static_cast<uint32_t>(typed);
    EXPECT_EQ(got->scan, 0);
  }
  EXPECT_FALSE(PcKeyForChar(U'\u20AC').has_value());  // the euro sign: no PC code
}

}  // namespace
}  // namespace qvd
