// Which sheet a print queue's jobs are laid out on: the queue's own paper
// when it is Letter or A4, else the user's, with the printable area the
// queue reports for that size.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/printer/printer_page.h"

namespace qvd {

// One entry of a queue's media-col-database: a size and its margins, all
// in hundredths of a millimetre.
struct MediaSize {
  int width = 0, height = 0;
  int top = 0, left = 0;
};

// What a queue says about its paper.
struct QueueMedia {
  std::string default_media;           // media-default
  std::vector<std::string> supported;  // media-supported
  std::vector<MediaSize> sizes;        // media-col-database
  int top_margin = 0;                  // the largest media-top-margin-supported
  int left_margin = 0;                 // the largest media-left-margin-supported
};

struct Sheet {
  Paper paper;        // with the printable area's top and left edges
  std::string media;  // the media to send with the job; empty for none
};

// Letter or A4 for a media name (PWG self-describing, or a plain "A4",
// "Letter"); nothing for any other paper.
std::optional<Paper> LetterOrA4(const std::string& media);

// The queue's default paper when it is Letter or A4, else `user_paper`
// (sent as the queue's name for it when the queue has one). The margins are
// those the queue gives for that size, else its largest.
Sheet ChooseSheet(const QueueMedia& queue, const Paper& user_paper);

}  // namespace qvd
