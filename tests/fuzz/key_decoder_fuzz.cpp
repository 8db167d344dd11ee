// Fuzz target: the key decoder gives the same keys however the terminal's
// bytes are cut into reads, as long as the pieces follow each other within
// the escape delay; and after a second of quiet it decodes what follows as a
// decoder that has seen nothing before, whatever was begun (a paste without
// its end mark, an escape, a character). The first byte picks the key
// strings of one of the usual terminals' descriptions, or none.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_keys.h"

#include <curses.h>

using namespace qvd;
using namespace qvd::fuzz;

namespace {

constexpr int DelayMs = 25;

constexpr const char* Terminals[] = {"xterm", "xterm-256color", "screen",       "tmux-256color",
                                     "linux", "vt100",          "rxvt-unicode", "st"};
constexpr std::size_t TerminalCount = sizeof Terminals / sizeof Terminals[0];

// The key strings ncurses holds for each terminal, read once.
const std::vector<KeyString>& KeyStrings(std::size_t terminal) {
  static const std::vector<std::vector<KeyString>> tables = [] {
    std::vector<std::vector<KeyString>> all;
    for (const char* term : Terminals) {
      std::FILE* out = std::fopen("/dev/null", "w");
      std::FILE* in = std::fopen("/dev/null", "r");
      SCREEN* screen = out && in ? newterm(term, out, in) : nullptr;
      if (screen == nullptr) {
        std::fprintf(stderr, "no description of %s\n", term);
        std::abort();
      }
      set_term(screen);
      keypad(stdscr, TRUE);
      all.push_back(CursesKeyStrings());
      endwin();
      delscreen(screen);
      std::fclose(out);
      std::fclose(in);
    }
    return all;
  }();
  static const std::vector<KeyString> none;
  return terminal < tables.size() ? tables[terminal] : none;
}

struct Keys {
  std::string text;
  void Take(KeyDecoder& decoder) {
    while (decoder.HasKey()) {
      const PcKey key = decoder.TakeKey();
      text += static_cast<char>(key.ch);
      text += static_cast<char>(key.scan);
    }
  }
};

KeyDecoder Decoder(const std::vector<KeyString>& strings) {
  KeyDecoder decoder(DelayMs, DelayMs);
  decoder.UseKeyStrings(strings);
  return decoder;
}

// All bytes at once, at `now`; the keys once every wait has ended.
std::string Whole(const std::vector<KeyString>& strings, const uint8_t* data, std::size_t size) {
  KeyDecoder decoder = Decoder(strings);
  for (std::size_t i = 0; i < size; ++i) decoder.Add(data[i], 0);
  decoder.Timeout(1000000);
  Keys keys;
  keys.Take(decoder);
  return keys.text;
}

// The bytes in pieces of sizes and gaps that `cuts` gives, each gap within
// the delay, fed to `decoder` from `now` on; returns when the last came.
long Pieces(KeyDecoder& decoder, Keys& keys, uint8_t cuts, const uint8_t* data, std::size_t size,
            long now) {
  std::size_t step = 1;
  for (std::size_t at = 0; at < size;) {
    decoder.Timeout(now);  // what the wait before this piece ended
    const std::size_t n = std::min(step, size - at);
    for (std::size_t i = 0; i < n; ++i) decoder.Add(data[at + i], now);
    at += n;
    keys.Take(decoder);
    step = cuts % 13 + 1;
    now += (cuts + at) % DelayMs;  // always within the delay
  }
  return now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::vector<KeyString>& strings = KeyStrings(data[0] % (TerminalCount + 1));
  const uint8_t cuts = data[1];  // piece sizes and gaps
  data += 2;
  size -= 2;

  KeyDecoder split = Decoder(strings);
  Keys pieces;
  const long end = Pieces(split, pieces, cuts, data, size, 0);
  split.Timeout(end + 1000000);
  pieces.Take(split);
  Check(Whole(strings, data, size) == pieces.text, "the keys depend on how the bytes were cut");

  // A second of quiet after the first part: the rest decodes afresh.
  const std::size_t first = size == 0 ? 0 : cuts % size;
  KeyDecoder quiet = Decoder(strings);
  Keys before;
  const long last = Pieces(quiet, before, cuts, data, first, 0);
  quiet.Timeout(last + KeyDecoder::PasteQuietMs);
  before.Take(quiet);
  Keys after;
  const long done =
      Pieces(quiet, after, cuts, data + first, size - first, last + KeyDecoder::PasteQuietMs);
  quiet.Timeout(done + 1000000);
  after.Take(quiet);
  Check(Whole(strings, data + first, size - first) == after.text,
        "a second of quiet did not end what was begun");
  return 0;
}
