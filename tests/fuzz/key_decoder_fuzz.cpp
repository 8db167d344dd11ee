// Fuzz target: the key decoder gives the same keys however the terminal's
// bytes are cut into reads, as long as the pieces follow each other within
// the escape delay.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"
#include "host/terminal/key_decoder.h"

using namespace qvd;
using namespace qvd::fuzz;

namespace {

constexpr int DelayMs = 25;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t cuts = data[0];  // piece sizes and gaps
  ++data;
  --size;

  KeyDecoder whole(DelayMs, DelayMs);
  Keys one;
  for (std::size_t i = 0; i < size; ++i) whole.Add(data[i], 0);
  whole.Timeout(1000000);
  one.Take(whole);

  KeyDecoder split(DelayMs, DelayMs);
  Keys pieces;
  long now = 0;
  std::size_t step = 1;
  for (std::size_t at = 0; at < size;) {
    split.Timeout(now);  // what the wait before this piece ended
    const std::size_t n = std::min(step, size - at);
    for (std::size_t i = 0; i < n; ++i) split.Add(data[at + i], now);
    at += n;
    pieces.Take(split);
    step = cuts % 13 + 1;
    now += (cuts + at) % DelayMs;  // always within the delay
  }
  split.Timeout(now + 1000000);
  pieces.Take(split);
  Check(one.text == pieces.text, "the keys depend on how the bytes were cut");
  return 0;
}
