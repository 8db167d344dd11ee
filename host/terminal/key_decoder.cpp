// The key decoder: escape sequences, UTF-8 and pastes turned into PC keys.
#include "host/terminal/key_decoder.h"

#include "common/types.h"
#include "host/terminal/terminal_keys.h"

namespace qvd {

PcKey KeyDecoder::TakeKey() {
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Push(PcKey key) {
  if (!in_paste_) keys_.push_back(key);
}

void KeyDecoder::AddChar(char32_t ch) {
  if (auto key = PcKeyForChar(ch)) Push(*key);
}

void KeyDecoder::LoneEsc(long now_ms) {
  escaping_ = false;
  Push(PcKey{KeyEsc, 0});
  const std::string again = std::move(tail_);
  tail_.clear();
  for (char c : again) Add(static_cast<uint8_t>(c), now_ms);
}

void KeyDecoder::BoundPaste(long now_ms) {
  if (!in_paste_) return;
  if (now_ms - paste_last_ms_ >= PasteQuietMs || paste_bytes_ >= PasteMaxBytes) {
    in_paste_ = false;
  } else {
    paste_last_ms_ = now_ms;
    ++paste_bytes_;
  }
}

void KeyDecoder::Add(uint8_t byte, long now_ms) {
  BoundPaste(now_ms);
  if (escaping_) {
    if (byte >= 0x80) {  // no sequence goes on with this: the ESC stands alone
      LoneEsc(now_ms);
      Add(byte, now_ms);
      return;
    }
    tail_ += static_cast<char>(byte);
    last_ms_ = now_ms;
    const EscapeParse parse = ParseEscape(tail_);
    switch (parse.kind) {
      case EscapeParse::Kind::Incomplete: return;
      case EscapeParse::Kind::LoneEsc: LoneEsc(now_ms); return;
      case EscapeParse::Kind::Key: Push(parse.key); break;
      case EscapeParse::Kind::Ignored: break;
      case EscapeParse::Kind::PasteStart:
        in_paste_ = true;
        paste_last_ms_ = now_ms;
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

void KeyDecoder::AddKey(PcKey key) {
  if (escaping_) LoneEsc(last_ms_);
  Push(key);
}

int KeyDecoder::WaitMs(long now_ms) const {
  if (!escaping_) return -1;
  const long wait = in_paste_ ? PasteQuietMs : tail_.empty() ? lone_esc_ms_ : sequence_ms_;
  const long left = last_ms_ + wait - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

void KeyDecoder::Timeout(long now_ms) {
  if (!escaping_ || WaitMs(now_ms) > 0) return;
  escaping_ = false;
  if (tail_.empty()) Push(PcKey{KeyEsc, 0});  // dropped inside a paste
  tail_.clear();  // else a sequence cut short: dropped
  in_paste_ = false;  // a paste gone quiet inside an escape is over too
}

bool KeyDecoder::TakeThroughEscape() {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].ch == KeyEsc && keys_[i].scan == 0) {
      keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return true;
    }
  }
  return false;
}

}  // namespace qvd
