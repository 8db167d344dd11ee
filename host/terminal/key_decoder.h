// The key decoder: the bytes a terminal sends, with their arrival times, in;
// PC keys out.
//
// Plain characters arrive as UTF-8 and become their code page 437 codes. An
// ESC starts a sequence: the terminal's key strings (UseKeyStrings) are looked
// up first, then ParseEscape decodes it; an ESC with nothing after it in time
// is the ESC key, ESC and a printable character within that time is Alt with
// the character, ESC and a key's sequence Alt with that key, ESC ESC alone
// Alt+Esc, and a sequence cut short is dropped. What is pasted between
// the bracketed-paste marks is dropped too, so a paste never acts as keys.
// Inside a paste an escape waits for its bytes however they are spread in
// time, so the end mark is found wherever the reads cut it. After a second
// of quiet whatever was begun is over: a paste whose end mark never came, an
// escape, a broken character; a paste also ends after a megabyte, so the
// keyboard never stays dead. The decoder reads no clock: its caller passes
// the times.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_keys.h"
#include "pc/machine.h"

namespace qvd {

class KeyDecoder {
 public:
  // The bounds of a paste without its end mark.
  static constexpr long PasteQuietMs = 1000;
  static constexpr std::size_t PasteMaxBytes = std::size_t{1} << 20;

  // How long to wait after a lone ESC, and after the bytes of a sequence
  // begun, before Timeout ends it.
  KeyDecoder(int lone_esc_ms, int sequence_ms)
      : lone_esc_ms_(lone_esc_ms), sequence_ms_(sequence_ms) {}

  // The terminal's own key strings, sorted by their bytes
  // (CursesKeyStrings): a string found there is its key, before ParseEscape
  // is asked, and a control character found there is its key too.
  void UseKeyStrings(std::vector<KeyString> strings) { strings_ = std::move(strings); }

  // One byte of what the terminal sent, arrived at now_ms.
  void Add(uint8_t byte, long now_ms);
  // Ends the escape that waits for more, once its time is up at now_ms.
  void Timeout(long now_ms);
  // Milliseconds until Timeout has something to end; -1 when nothing waits.
  int WaitMs(long now_ms) const;
  // An escape has begun and waits for more bytes.
  bool Escaping() const { return escaping_; }

  // While set, keys are decoded and dropped, as a paste is; the terminal's
  // answers still count.
  void DropKeys(bool drop) { dropping_ = drop; }

  bool HasKey() const { return !keys_.empty(); }
  PcKey TakeKey();
  // When an ESC key is queued, takes it and the keys before it.
  bool TakeThroughEscape();
  // The terminal's device-attribute answers (ESC [ ? ... c) decoded since
  // the last TakeAnswers: it has shown all that was sent before the question.
  int Answers() const { return answers_; }
  int TakeAnswers() {
    const int n = answers_;
    answers_ = 0;
    return n;
  }

 private:
  void AddChar(char32_t ch);
  void AddControl(uint8_t byte);
  void Push(PcKey key);
  // The escape is `key`; the bytes read after its first `used` are read
  // again.
  void EscapeIs(PcKey key, std::size_t used, long now_ms);
  // The ESC is the ESC key; the bytes read after it are read again.
  void LoneEsc(long now_ms) { EscapeIs(PcKey{KeyEsc, 0}, 0, now_ms); }
  // What ESC and `tail` amount to: a key string of the terminal first.
  EscapeParse Parse(std::string_view tail) const;
  // After a second of quiet, whatever was begun is over.
  void AfterQuiet(long now_ms);
  // Counts a paste's bytes; ends one grown too big.
  void BoundPaste();

  int lone_esc_ms_;
  int sequence_ms_;
  std::vector<KeyString> strings_;
  std::deque<PcKey> keys_;
  bool escaping_ = false;
  std::string tail_;  // what followed the ESC so far
  long last_ms_ = 0;  // when the escape's last byte came
  long byte_ms_ = 0;  // when the last byte came
  bool in_paste_ = false;
  bool dropping_ = false;
  std::size_t paste_bytes_ = 0;
  int answers_ = 0;
  char32_t utf8_ch_ = 0;
  int utf8_left_ = 0;  // continuation bytes still to come
};

}  // namespace qvd
