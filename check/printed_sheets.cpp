// Telling the sheets printed apart by what fed them.
#include "check/printed_sheets.h"

#include <algorithm>
#include <cstring>

#include "printing/printing.h"

namespace qvd {

namespace {

constexpr uint8_t FormFeed = 0x0C;
constexpr uint8_t CondensedCode = 15;
constexpr uint8_t NormalCode = 18;

}  // namespace

void PrintedSheets::Write(const uint8_t* bytes, std::size_t count) {
  if (count == 1 && (bytes[0] == CondensedCode || bytes[0] == NormalCode)) {
    line_next_ = true;
    return;
  }
  const bool line = line_next_;
  line_next_ = false;
  if (line) ++lines_;
  const uint8_t* const end = bytes + count;
  for (const uint8_t* at = bytes; at < end;) {
    const auto* feed = static_cast<const uint8_t*>(std::memchr(at, FormFeed, end - at));
    const uint8_t* const stop = feed != nullptr ? feed : end;
    inked_ = inked_ || std::any_of(at, stop, [](uint8_t c) { return c >= ' '; });
    if (feed == nullptr) break;
    Feed(line, !line && last_was_line_);
    at = feed + 1;
  }
  if (line) ++sheet_lines_;
  last_was_line_ = line;
}

// A sheet ends: fed by the manual's form feed, or by printing's (its page
// break after a line, or its last feed after the printout).
void PrintedSheets::Feed(bool by_manual, bool page_break) {
  if (by_manual && manual_feeds++ == 0) first_feed_line = lines_;
  if (!inked_ && (by_manual || begun_by_manual_)) {
    if (blank_sheets++ == 0) first_blank_line = by_manual ? lines_ : begun_at_line_;
  } else if (page_break && begun_by_manual_ && sheet_lines_ < LaterPageLines) {
    if (short_sheets++ == 0) {
      first_short_line = begun_at_line_;
      first_short_lines = sheet_lines_;
    }
  }
  inked_ = false;
  sheet_lines_ = 0;
  begun_by_manual_ = by_manual;
  begun_at_line_ = lines_;
}

}  // namespace qvd
