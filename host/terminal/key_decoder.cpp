// The key decoder: escape sequences, UTF-8 and pastes turned into PC keys.
#include "host/terminal/key_decoder.h"

#include <algorithm>

#include "common/types.h"

namespace qvd {

namespace {

// The entry of `strings` for `bytes`, or the first one that goes on from it.
std::vector<KeyString>::const_iterator Lookup(const std::vector<KeyString>& strings,
                                              const std::string& bytes) {
  // Needs the list sorted by bytes. A prefix sorts just before the strings that extend it, so one
  // search finds the exact entry or shows whether a longer one exists.
  return std::lower_bound(strings.begin(), strings.end(), bytes,
                          [](const KeyString& s, const std::string& b) { return s.bytes < b; });
}

}  // namespace

PcKey KeyDecoder::TakeKey() {
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Push(PcKey key) {
  if (!in_paste_ && !dropping_) keys_.push_back(key);
}

void KeyDecoder::AddChar(char32_t ch) {
  if (auto key = PcKeyForChar(ch)) Push(*key);
}

void KeyDecoder::AddControl(uint8_t byte) {
  const std::string bytes(1, static_cast<char>(byte));
  const auto found = Lookup(strings_, bytes);
  if (found == strings_.end() || found->bytes != bytes) return AddChar(byte);
  if (found->key) Push(*found->key);
}

void KeyDecoder::EscapeIs(PcKey key, std::size_t used, long now_ms) {
  escaping_ = false;
  Push(key);
  const std::string again = tail_.substr(used);
  tail_.clear();
  for (char c : again) Add(static_cast<uint8_t>(c), now_ms);
}

EscapeParse KeyDecoder::Parse(std::string_view tail) const {
  // ESC ESC and a sequence: Alt with the key the sequence is, whichever
  // table knows it.
  if (!tail.empty() && tail[0] == '\033') return AltEscape(tail.substr(1), Parse(tail.substr(1)));
  if (!strings_.empty()) {
    const std::string bytes = "\033" + std::string(tail);
    const auto found = Lookup(strings_, bytes);
    if (found != strings_.end() && found->bytes == bytes) {
      return found->key ? EscapeParse{EscapeParse::Kind::Key, *found->key}
                        : EscapeParse{EscapeParse::Kind::Ignored, {}};
    }
    if (found != strings_.end() && found->bytes.compare(0, bytes.size(), bytes) == 0) {
      return EscapeParse{EscapeParse::Kind::Incomplete, {}};
    }
  }
  return ParseEscape(tail);
}

void KeyDecoder::AfterQuiet(long now_ms) {
  Timeout(now_ms);  // a byte after the escape's time does not join it
  if (now_ms - byte_ms_ >= PasteQuietMs) {
    in_paste_ = false;
    utf8_left_ = 0;
  }
  // Set last, so that the gap above is measured from the previous byte.
  byte_ms_ = now_ms;
}

void KeyDecoder::BoundPaste() {
  // The byte that passes the limit ends the paste and is itself decoded as typed.
  if (in_paste_ && ++paste_bytes_ > PasteMaxBytes) in_paste_ = false;
}

void KeyDecoder::Add(uint8_t byte, long now_ms) {
  AfterQuiet(now_ms);
  BoundPaste();
  if (escaping_) {
    if (byte >= 0x80) {  // no sequence goes on with this: the ESC stands alone
      if (tail_ == "\033") {
        EscapeIs(AltEscKey, 1, now_ms);  // or, after ESC ESC, Alt+Esc
      } else {
        LoneEsc(now_ms);
      }
      Add(byte, now_ms);
      return;
    }
    tail_ += static_cast<char>(byte);
    last_ms_ = now_ms;
    const EscapeParse parse = Parse(tail_);
    switch (parse.kind) {
      case EscapeParse::Kind::Incomplete: return;
      case EscapeParse::Kind::LoneEsc: LoneEsc(now_ms); return;
      case EscapeParse::Kind::AltEscape: EscapeIs(AltEscKey, 1, now_ms); return;
      case EscapeParse::Kind::Key: Push(parse.key); break;
      case EscapeParse::Kind::Ignored: break;
      case EscapeParse::Kind::PasteStart:
        in_paste_ = true;
        paste_bytes_ = 0;
        break;
      case EscapeParse::Kind::PasteEnd: in_paste_ = false; break;
      case EscapeParse::Kind::Answer: ++answers_; break;
    }
    escaping_ = false;
    tail_.clear();
    return;
  }
  if (utf8_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_ch_ = (utf8_ch_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) AddChar(utf8_ch_);
      return;
    }
    utf8_left_ = 0;  // a broken character is dropped; this byte starts afresh
  }
  if (byte == KeyEsc) {
    escaping_ = true;
    last_ms_ = now_ms;
  } else if (byte < 0x20 || byte == 0x7F) {
    AddControl(byte);
  } else if (byte < 0x80) {
    AddChar(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    utf8_ch_ = byte & 0x1F;
    utf8_left_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_ch_ = byte & 0x0F;
    utf8_left_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_ch_ = byte & 0x07;
    utf8_left_ = 3;
  }
}

int KeyDecoder::WaitMs(long now_ms) const {
  if (!escaping_) return -1;
  const long wait = in_paste_ ? PasteQuietMs : tail_.empty() ? lone_esc_ms_ : sequence_ms_;
  // Counted from the escape's last byte: with a delay of 25, an ESC at 100 asked about at 110
  // leaves 15.
  const long left = last_ms_ + wait - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

void KeyDecoder::Timeout(long now_ms) {
  if (!escaping_ || WaitMs(now_ms) > 0) return;
  escaping_ = false;
  if (tail_.empty()) Push(PcKey{KeyEsc, 0});  // dropped inside a paste
  if (tail_ == "\033") Push(AltEscKey);       // ESC ESC and nothing after
  tail_.clear();                              // else a sequence cut short: dropped
  in_paste_ = false;                          // a paste gone quiet inside an escape is over too
}

bool KeyDecoder::TakeThroughEscape() {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    // Matches the ESC key as it was queued, with scan 0. Without one the queue stays as it is;
    // with the first at index 2, three keys go.
    if (keys_[i].ch == KeyEsc && keys_[i].scan == 0) {
      keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return true;
    }
  }
  return false;
}

}  // namespace qvd
