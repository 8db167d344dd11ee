// The sheets that come out of the printer as the manual is printed, told
// apart by what fed each: printing's own page breaks, or form feeds in the
// manual's lines. Printing counts its lines whatever the manual holds, so a
// form feed of the manual's own starts a sheet that printing knows nothing
// of: the sheets come out wrong where that feeds one through blank, or where
// printing's next break then cuts the manual's page short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvd {

class PrintedSheets {
 public:
  // One write to the printer. Printing sends each manual line in one write
  // after its pitch code (15 or 18), and its own form feeds and line ends in
  // writes of their own: so a form feed is told to be the manual's or not.
  void Write(const uint8_t* bytes, std::size_t count);

  // Form feeds in the manual's lines, and the line of the first (1-based).
  int64_t manual_feeds = 0;
  int64_t first_feed_line = 0;
  // Sheets fed through blank by a feed of the manual's (the feed before the
  // sheet or after it), and the line of the first such feed.
  int64_t blank_sheets = 0;
  int64_t first_blank_line = 0;
  // Sheets begun by a feed of the manual's that printing's own page break
  // ends after fewer lines than a page of its own holds: the line of the
  // first such feed, and the lines its sheet held.
  int64_t short_sheets = 0;
  int64_t first_short_line = 0;
  int64_t first_short_lines = 0;

 private:
  void Feed(bool by_manual, bool page_break);

  bool line_next_ = false;      // a pitch code came: the next write is a line
  bool last_was_line_ = false;  // the write before was a manual line
  int64_t lines_ = 0;           // manual lines sent
  int64_t sheet_lines_ = 0;     // manual lines ended on this sheet
  bool inked_ = false;          // this sheet has print on it
  bool begun_by_manual_ = false;
  int64_t begun_at_line_ = 0;
};

}  // namespace qvd
