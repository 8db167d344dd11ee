// The table of figures: printed on standard output and written, with the
// machine and a sample of the bytes, to the results file.
#pragma once

#include <string>

#include "figures.h"

namespace bench {

struct RunInfo {
  std::string date;
  std::string machine;   // CPU model, cores, kernel
  std::string load;      // the load average at the start and the end, the CPUs allowed
  std::string versions;  // of qvdmenu, less, dialog
  int runs = 0;
  std::string inputs;  // what the generated files are
};

// The first field of /proc/loadavg, the load average over one minute.
std::string LoadAverage();
RunInfo DescribeRun(const Inputs& in, const std::string& commit, const std::string& load_at_start);
// Prints the table; writes the results file when `path` is not empty.
// Returns the number of goals missed or not measured.
int Report(const Inputs& in, const Results& r, const RunInfo& info, const std::string& path);

}  // namespace bench
