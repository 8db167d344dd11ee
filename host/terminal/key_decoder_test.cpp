// The key decoder alone: byte strings arriving in pieces at given times, and
// the keys they give.
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/types.h"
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

std::string Decode(const DecodeCase& c) {
  KeyDecoder decoder(EscDelayMs, EscDelayMs);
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
      {"ESC ESC: two ESC keys", {{0, "\033\033"}}, 100, "\033\033"},
      {"ESC then Enter: both keys", {{0, "\033\r"}}, 100, "\033\r"},
      {"ESC ESC [ A: the ESC key, then Up", {{0, "\033\033[A"}}, 100, "\033" + up},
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

}  // namespace
}  // namespace qvd
