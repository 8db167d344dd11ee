// The key decoder alone: byte strings arriving in pieces at given times, and
// the keys they give.
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/types.h"
#include "host/terminal/term_caps.h"
#include "host/terminal/terminal_keys.h"

#include <curses.h>
#include <term.h>

namespace qvd {
namespace {

constexpr int EscDelayMs = 25;

// Bytes that arrive together at `at_ms`.
struct Piece {
  long at_ms;
  std::string bytes;
};

struct DecodeCase {
  const char* what;
  std::vector<Piece> pieces;
  long end_ms;       // when Timeout is called last
  std::string keys;  // each key as its character, or '@' then the scan code
};

std::string Decode(const DecodeCase& c, std::vector<KeyString> strings = {}) {
  KeyDecoder decoder(EscDelayMs, EscDelayMs);
  decoder.UseKeyStrings(std::move(strings));
  std::string keys;
  for (const Piece& piece : c.pieces) {
    decoder.Timeout(piece.at_ms);  // what the wait before this piece ended
    for (char b : piece.bytes) decoder.Add(static_cast<uint8_t>(b), piece.at_ms);
  }
  decoder.Timeout(c.end_ms);
  while (decoder.HasKey()) {
    const PcKey key = decoder.TakeKey();
    if (key.ch == 0) keys += '@';
    keys += static_cast<char>(key.ch == 0 ? key.scan : key.ch);
  }
  return keys;
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAndTimes) {
  const std::string up = "@" + std::string(1, static_cast<char>(ScanUp));
  const std::string pgdn = "@" + std::string(1, static_cast<char>(ScanPgDn));
  const std::string altx = "@\x2D";
  const DecodeCase cases[] = {
      {"a sequence in one read", {{0, "\033[A"}}, 100, up},
      {"split after the ESC", {{0, "\033"}, {5, "[A"}}, 100, up},
      {"split in the parameters", {{0, "\033[6"}, {10, "~"}}, 100, pgdn},
      {"one byte a read, each within the delay",
       {{0, "\033"}, {20, "["}, {40, "6"}, {60, "~"}},
       100,
       pgdn},
      {"a lone ESC once the delay has passed", {{0, "\033"}}, 25, "\033"},
      {"ESC not yet ended before the delay", {{0, "\033"}}, 24, ""},
      {"ESC, then a letter too late to join it", {{0, "\033"}, {30, "x"}}, 100, "\033x"},
      {"ESC then a letter at once: Alt+x", {{0, "\033x"}}, 100, altx},
      {"ESC then a letter within the delay: Alt+x", {{0, "\033"}, {24, "x"}}, 100, altx},
      {"ESC then a letter at the delay's end: both keys", {{0, "\033"}, {25, "x"}}, 100, "\033x"},
      {"ESC then Enter: both keys", {{0, "\033\r"}}, 100, "\033\r"},
      {"a sequence cut short is dropped", {{0, "\033[1;"}}, 100, ""},
      {"cut short, then typing goes on", {{0, "\033[1;"}, {50, "q"}}, 100, "q"},
      {"a modified key gives nothing", {{0, "\033[1;5A"}, {1, "z"}}, 100, "z"},
      {"a paste is dropped, split as it may be",
       {{0, "a\033[20"}, {3, "0~pasted\r"}, {6, "\033[201~b"}},
       100,
       "ab"},
      {"UTF-8 split across reads", {{0, "\xC3"}, {2, "\xA9"}}, 100, "\x82"},
      {"UTF-8 broken by a second of quiet", {{0, "\xC3"}, {1000, "\xA9"}, {1001, "q"}}, 2000, "q"},
      {"ESC before a non-ASCII character stands alone", {{0, "\033\xC3\xA9"}}, 100, "\033\x82"},
      {"Enter and Backspace", {{0, "\r\n\x7F"}}, 100, "\r\r\b"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(c), c.keys) << c.what;
  }
}

// A scan code as Decode writes it.
std::string Scan(uint8_t scan) { return "@" + std::string(1, static_cast<char>(scan)); }

// ncurses' key strings for `term`, as the terminal machine takes them.
std::vector<KeyString> KeyStringsOf(const char* term) {
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm(term, out, in);
  std::vector<KeyString> strings;
  if (screen != nullptr) {
    set_term(screen);
    keypad(stdscr, TRUE);
    strings = CursesKeyStrings();
    endwin();
    delscreen(screen);
  }
  std::fclose(out);
  std::fclose(in);
  return strings;
}

// The keypad in application keypad mode, and Alt with a cursor key or ESC
// as rxvt sends them (ESC, then the key's own bytes), decode alike with the
// key strings of the usual descriptions and without any.
TEST(KeyDecoder, ApplicationKeypadAndAltWithACursorKeyOrEsc) {
  const DecodeCase cases[] = {
      // the keypad with NumLock off, as the PC's
      {"keypad 8: Up", {{0, "\033Ox"}}, 100, Scan(ScanUp)},
      {"keypad 2: Down", {{0, "\033Or"}}, 100, Scan(ScanDown)},
      {"keypad 4: Left", {{0, "\033Ot"}}, 100, Scan(ScanLeft)},
      {"keypad 6: Right", {{0, "\033Ov"}}, 100, Scan(ScanRight)},
      {"keypad 7: Home", {{0, "\033Ow"}}, 100, Scan(ScanHome)},
      {"keypad 1: End", {{0, "\033Oq"}}, 100, Scan(ScanEnd)},
      {"keypad 9: PgUp", {{0, "\033Oy"}}, 100, Scan(ScanPgUp)},
      {"keypad 3: PgDn", {{0, "\033Os"}}, 100, Scan(ScanPgDn)},
      {"keypad 0: Ins", {{0, "\033Op"}}, 100, Scan(ScanInsert)},
      {"keypad .: Del", {{0, "\033On"}}, 100, Scan(ScanDelete)},
      {"keypad Enter", {{0, "\033OM"}}, 100, "\r"},
      {"keypad operators: their characters", {{0, "\033Oj\033Ok\033Om\033Oo"}}, 100, "*+-/"},
      {"keypad 8 split after the O", {{0, "\033O"}, {10, "x"}}, 100, Scan(ScanUp)},
      {"the keypad with NumLock on: digits", {{0, "8.2"}}, 100, "8.2"},
      // Alt with a cursor key: ESC, then the key
      {"Alt+Up", {{0, "\033\033[A"}}, 100, Scan(0x98)},
      {"Alt+Up in application cursor mode", {{0, "\033\033OA"}}, 100, Scan(0x98)},
      {"Alt+Down", {{0, "\033\033[B"}}, 100, Scan(0xA0)},
      {"Alt+Left", {{0, "\033\033[D"}}, 100, Scan(0x9B)},
      {"Alt+Right", {{0, "\033\033[C"}}, 100, Scan(0x9D)},
      {"Alt+Home", {{0, "\033\033[7~"}}, 100, Scan(0x97)},
      {"Alt+End", {{0, "\033\033[8~"}}, 100, Scan(0x9F)},
      {"Alt+PgUp", {{0, "\033\033[5~"}}, 100, Scan(0x99)},
      {"Alt+PgDn", {{0, "\033\033[6~"}}, 100, Scan(0xA1)},
      {"Alt+keypad 8", {{0, "\033\033Ox"}}, 100, Scan(0x98)},
      {"Alt+Up a byte a read", {{0, "\033"}, {10, "\033"}, {20, "["}, {30, "A"}}, 100, Scan(0x98)},
      {"xterm's Alt+Up: no key", {{0, "\033[1;3A"}}, 100, ""},
      // Alt+Esc
      {"Alt+Esc", {{0, "\033\033"}}, 100, Scan(0x01)},
      {"Alt+Esc not yet ended before the delay", {{0, "\033\033"}}, 24, ""},
      {"Alt+Esc, then a letter", {{0, "\033\033x"}}, 100, Scan(0x01) + "x"},
      {"Alt+Esc, then a letter too late to join it",
       {{0, "\033\033"}, {30, "x"}},
       100,
       Scan(0x01) + "x"},
      {"Alt+Esc, then Enter", {{0, "\033\033\r"}}, 100, Scan(0x01) + "\r"},
      {"Alt+Esc, then ESC", {{0, "\033\033\033"}}, 100, Scan(0x01) + "\033"},
      {"Alt+Esc, then a character beyond ASCII",
       {{0, "\033\033\xC3\xA9"}},
       100,
       Scan(0x01) + "\x82"},
      // the ESC key, just before a paste or an answer of the terminal
      {"ESC, then a paste", {{0, "\033\033[200~pasted\033[201~z"}}, 100, "\033z"},
      {"ESC, then an answer", {{0, "\033\033[?1;2cz"}}, 100, "\033z"},
      {"Alt+Up and Alt+Esc inside a paste are dropped",
       {{0, "\033[200~\033\033[A\033\033"}, {5, "\033[201~y"}},
       100,
       "y"},
  };
  for (const char* term : {"", "xterm-256color", "rxvt-unicode", "st", "screen"}) {
    SCOPED_TRACE(term);
    const std::vector<KeyString> strings = term[0] ? KeyStringsOf(term) : std::vector<KeyString>{};
    ASSERT_TRUE(term[0] == '\0' || !strings.empty()) << "no description of " << term;
    for (const DecodeCase& c : cases) {
      EXPECT_EQ(Decode(c, strings), c.keys) << c.what;
    }
  }
}

// The terminal's answers to the device-attributes question are counted, not
// keys, even between keys and split across reads.
TEST(KeyDecoder, DeviceAttributeAnswersAreCountedNotKeys) {
  KeyDecoder decoder(EscDelayMs, EscDelayMs);
  for (char b : std::string("a\033[?1;2cb\033[?62;")) decoder.Add(static_cast<uint8_t>(b), 0);
  EXPECT_EQ(decoder.Answers(), 1);
  for (char b : std::string("4c")) decoder.Add(static_cast<uint8_t>(b), 5);
  EXPECT_EQ(decoder.TakeAnswers(), 2);
  EXPECT_EQ(decoder.Answers(), 0);
  std::string keys;
  while (decoder.HasKey()) keys += static_cast<char>(decoder.TakeKey().ch);
  EXPECT_EQ(keys, "ab");
}

// While keys are dropped (the size notice covers the page) they are read
// and go nowhere, ESC and Enter too; the terminal's answers still count, and
// typing counts again once the drop ends.
TEST(KeyDecoder, DroppedKeysGoNowhereAndAnswersStillCount) {
  KeyDecoder decoder(EscDelayMs, EscDelayMs);
  decoder.DropKeys(true);
  for (char b : std::string("\033[B\r\033\033[?1;2cx")) decoder.Add(static_cast<uint8_t>(b), 0);
  decoder.Timeout(100);  // the ESC just before the answer
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_FALSE(decoder.TakeThroughEscape());
  EXPECT_EQ(decoder.TakeAnswers(), 1);
  decoder.DropKeys(false);
  for (char b : std::string("y\r")) decoder.Add(static_cast<uint8_t>(b), 200);
  std::string keys;
  while (decoder.HasKey()) keys += static_cast<char>(decoder.TakeKey().ch);
  EXPECT_EQ(keys, "y\r");
}

TEST(KeyDecoder, PasteEndsHoweverItsMarkIsCutAndWithoutIt) {
  const std::string up = "@" + std::string(1, static_cast<char>(ScanUp));
  const std::string pgdn = "@" + std::string(1, static_cast<char>(ScanPgDn));
  const std::string paste = "\033[200~pasted\r";  // 7 bytes pasted
  const DecodeCase cases[] = {
      {"end mark split by a pause longer than the delay",
       {{0, paste + "\033"}, {100, "[201~"}, {101, "x"}},
       3000,
       "x"},
      {"end mark a byte at a time, slowly",
       {{0, paste},
        {300, "\033"},
        {600, "["},
        {900, "2"},
        {1200, "0"},
        {1500, "1"},
        {1800, "~"},
        {1900, "x"}},
       3000,
       "x"},
      {"ESC and letters inside a paste are dropped",
       {{0, paste + "\033x\033[A\r"}, {10, "\033[201~y"}},
       3000,
       "y"},
      {"no end mark: still a paste within a second",
       {{0, paste}, {500, "more"}, {1400, "x"}},
       1450,
       ""},
      {"no end mark: keys again after a second of quiet",
       {{0, paste}, {500, "more"}, {1500, "x"}},
       1600,
       "x"},
      {"a paste gone quiet inside an escape", {{0, paste + "\033[20"}, {1100, "y"}}, 3000, "y"},
      {"a pasted lone ESC gone quiet is no key", {{0, paste + "\033"}}, 3000, ""},
      {"no end mark: Up after a second of quiet",
       {{0, paste}, {500, "more"}, {1500, "\033[A"}},
       1600,
       up},
      {"no end mark: PgDn one byte a read after a second of quiet",
       {{0, paste}, {1000, "\033"}, {1010, "[6"}, {1020, "~"}},
       1600,
       pgdn},
      {"no end mark: Down within the second is still pasted",
       {{0, paste}, {999, "\033[B"}},
       1600,
       ""},
      {"no end mark: keys again after a megabyte of paste",
       {{0, paste + std::string(KeyDecoder::PasteMaxBytes - 7, 'a') + "z"}},
       100,
       "z"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(c), c.keys) << c.what;
  }
}

TEST(KeyDecoder, WaitsOnlyWhileAnEscapeHasBegun) {
  KeyDecoder decoder(EscDelayMs, EscDelayMs);
  EXPECT_EQ(decoder.WaitMs(0), -1);
  decoder.Add(KeyEsc, 100);
  EXPECT_EQ(decoder.WaitMs(110), 15);  // a lone ESC waits for the delay
  decoder.Add('[', 110);
  EXPECT_EQ(decoder.WaitMs(120), 15);  // the rest of a sequence too, from its last byte
  decoder.Timeout(134);
  EXPECT_TRUE(decoder.Escaping());
  decoder.Timeout(135);  // cut short: dropped
  EXPECT_FALSE(decoder.Escaping());
  EXPECT_FALSE(decoder.HasKey());
  // A byte that comes after the delay, with no Timeout between, does not
  // join the ESC.
  decoder.Add(KeyEsc, 200);
  decoder.Add('x', 230);
  std::vector<uint8_t> got;
  while (decoder.HasKey()) got.push_back(decoder.TakeKey().ch);
  EXPECT_EQ(got, (std::vector<uint8_t>{KeyEsc, 'x'}));
}

// Every key string of the usual terminals' descriptions decodes to the key
// ncurses decodes it to, followed at once by another key: the description's
// strings (the standard key capabilities and the extended ones) through the
// table, and the table through the decoder.
TEST(KeyDecoder, EveryKeyStringOfTheUsualTerminalsAsNcursesDecodesIt) {
  for (const char* term : {"xterm", "xterm-256color", "screen", "tmux-256color", "linux", "vt100",
                           "rxvt-unicode", "st"}) {
    SCOPED_TRACE(term);
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm(term, out, in);
    ASSERT_NE(screen, nullptr) << "no description of " << term << " (ncurses-term)";
    set_term(screen);
    keypad(stdscr, TRUE);
    std::vector<std::string> strings;
    for (int i = 0; strnames[i] != nullptr; ++i) {
      if (strnames[i][0] != 'k') continue;
      const char* value = tigetstr(strnames[i]);
      if (value != nullptr && value != reinterpret_cast<const char*>(-1) &&
          key_defined(value) > 0) {
        strings.emplace_back(value);
      }
    }
    // Every string in ncurses' key tree, the extended keys' (kUP5, ...) too.
    for (int code = KEY_MIN; code <= KEY_MAX + 1024; ++code) {
      for (int n = 0;; ++n) {
        char* bytes = keybound(code, n);
        if (bytes == nullptr) break;
        if (bytes[0] != '\0') strings.emplace_back(bytes);
        std::free(bytes);
      }
    }
    const std::vector<KeyString> table = CursesKeyStrings();
    int decoded = 0;
    for (const std::string& bytes : strings) {
      SCOPED_TRACE(testing::PrintToString(bytes));
      const int code = key_defined(bytes.c_str());
      ASSERT_GT(code, 0);
      if (code == KEY_MOUSE) continue;  // no mouse reports are asked for
      KeyDecoder decoder(EscDelayMs, EscDelayMs);
      decoder.UseKeyStrings(table);
      for (char b : bytes + "z") decoder.Add(static_cast<uint8_t>(b), 0);
      decoder.Timeout(1000);
      std::vector<PcKey> keys;
      while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
      const std::optional<PcKey> want = PcKeyForCurses(code);
      ASSERT_EQ(keys.size(), want ? 2u : 1u) << keyname(code);
      if (want) {
        EXPECT_EQ(keys[0].ch, want->ch) << keyname(code);
        EXPECT_EQ(keys[0].scan, want->scan) << keyname(code);
        ++decoded;
      }
      EXPECT_EQ(keys.back().ch, 'z');
    }
    EXPECT_GE(decoded, 20);  // the cursor keys, Home, End, the pages, F1..F10 at least
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
}

// The description's own name for each code beyond KEY_MAX, found from one
// pass over the description, is keyname's answer for it.
TEST(KeyDecoder, EachExtendedKeyIsNamedAsKeynameNamesIt) {
  int extended = 0;
  for (const char* term :
       {"xterm", "xterm-256color", "screen", "tmux-256color", "rxvt-unicode", "st"}) {
    SCOPED_TRACE(term);
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm(term, out, in);
    ASSERT_NE(screen, nullptr) << "no description of " << term << " (ncurses-term)";
    set_term(screen);
    keypad(stdscr, TRUE);
    for (const TermKeyString& key : TermKeyStrings()) {
      if (key.code <= KEY_MAX) continue;
      const char* name = keyname(key.code);
      EXPECT_EQ(key.code_name, name != nullptr ? name : "") << testing::PrintToString(key.bytes);
      ++extended;
    }
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
  EXPECT_GE(extended, 100);  // the modified keys: kUP5, kDN3, ...
}

}  // namespace
}  // namespace qvd
