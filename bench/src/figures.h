// The figures: each one runs qvdmenu and the peer beside it, in turn, on the
// same input, and keeps every run's numbers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files.h"

namespace bench {

struct Samples {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  bool Empty() const { return values.empty(); }
  double Median() const;
  double Min() const;
  double Max() const;
};

struct Inputs {
  std::string qvdmenu;      // the binary
  std::string load_floor;   // qvdbench-floor, beside qvdbench
  std::string sample_disk;  // the sample disk folder
  std::string work;         // the temporary folder
  int runs = 7;
  TextFile small;  // 100 lines of 78 characters
  TextFile large;  // 100,000 lines of 78 characters
  TextFile huge;   // about 100 MB of 75-character lines
  std::string small_disk, large_disk, huge_disk;
};

// One program's side of a figure.
struct Side {
  Samples ms;
  Samples bytes;
  Samples writes;         // write(2) calls of the answer to a key
  std::string sample;     // the bytes of one answer, for the results file
  bool app_keys = false;  // the program set application cursor keys
  std::string failure;    // empty when every run completed
};

struct Results {
  Side qvd_start, dialog_start;
  Side qvd_version, dialog_version;  // --version: the process start alone
  Side qvd_step, dialog_step;
  size_t qvd_step_floor = 0, dialog_step_floor = 0;
  size_t qvd_step_cells = 0;
  Side qvd_down, less_down, less_j;
  size_t down_floor = 0;
  Side qvd_pgdn, less_pgdn;
  size_t pgdn_floor = 0;
  // The same keys in a plain pseudo-terminal (plain_pty.h)
  Side qvd_plain_down, less_plain_down, qvd_plain_pgdn, less_plain_pgdn;
  Side qvd_load;  // Enter on option 1 to the first page of the 100 MB README
  Side qvd_end, less_end, wc;
  Side load_floor;  // qvdbench-floor on the 100 MB README (load_floor.cpp)
  Side qvd_zip_end, qvd_zip_folder_end, bsdtar_wc;  // the same README in a ZIP (zip_readme.h)
  Samples qvd_menu_peak, dialog_menu_peak;          // VmHWM at the complete menu, bytes
  Samples qvd_peak;                                 // VmHWM after the 100 MB README, bytes
  Side fresh_memory;  // a new process touching as many fresh bytes as that peak
  size_t kept_chars = 0;
  Samples qvd_idle, less_idle;  // context switches in IdleSeconds at rest
  // PgDn held over a slow link, keys written on time, then keys in batches
  Side qvd_slow[2], less_slow[2];
};

constexpr int IdleSeconds = 5;
constexpr double SlowLinkBytesPerSecond = 960;  // 9600 baud, 10 bits a byte
constexpr int SlowLinkPresses = 20;
constexpr int SlowLinkRepeatMs = 33;  // 30 a second

void MeasureMenu(const Inputs& in, Results& out);
void MeasureViewerDown(const Inputs& in, Results& out);
void MeasureViewerPage(const Inputs& in, Results& out);
// Down and PgDn in the viewer and in less on the large file, in a plain
// pseudo-terminal that answers nothing (plain_keys.cpp).
constexpr int PlainRuns = 5;
constexpr int PlainPresses = 5;
constexpr int PlainQuietMs = 150;
void MeasurePlainKeys(const Inputs& in, Results& out);
void MeasureHugeFile(const Inputs& in, Results& out);
void MeasureIdle(const Inputs& in, Results& out);
void MeasureSlowLink(const Inputs& in, Results& out);

}  // namespace bench
