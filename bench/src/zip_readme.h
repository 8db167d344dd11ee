// The 100 MB README inside a ZIP: option 1 then End, beside the same README in
// a folder and beside bsdtar -xOf DISK.ZIP README.TXT | wc -l.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

namespace bench {

// One row of the table of figures.
struct ZipReadmeRow {
  std::string figure, qvd, peer, ratio, goal;
  bool has_goal = false;
  bool measured = false;
  bool met = false;
};

// Makes DISK.ZIP (deflated, with bsdtar) from the huge disk's files once, then
// takes in.runs runs of each side into out.qvd_zip_end, out.qvd_zip_folder_end
// and out.bsdtar_wc.
void MeasureZipReadme(const Inputs& in, Results& out);

// The rows for the table; a goal that is missed or not measured has met false.
std::vector<ZipReadmeRow> ZipReadmeRows(const Results& r);

}  // namespace bench
