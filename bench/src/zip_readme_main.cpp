// qvdbench-zip: the ZIP README row of the benchmark alone.
//
//   qvdbench-zip --qvdmenu BIN [--runs N] [--huge-bytes N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "files.h"
#include "zip_readme.h"

namespace fs = std::filesystem;

// Builds a scratch folder holding a generated README disk, runs the ZIP measurement on it, prints
// the rows as a Markdown table and deletes the folder. The exit status carries the outcome: 0 when
// the goals are met, 1 when no scratch folder can be made, 2 for bad usage, and 3 for a goal
// missed or not measured or a disk that could not be made.
int main(int argc, char** argv) {
  bench::Inputs in;
  in.runs = 5;
  size_t huge_bytes = 100'000'000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--qvdmenu")
      in.qvdmenu = fs::absolute(value).string();
    else if (name == "--runs")
      in.runs = std::atoi(value.c_str());
    else if (name == "--huge-bytes")
      huge_bytes = std::strtoull(value.c_str(), nullptr, 10);
    else
      in.qvdmenu.clear(), i = argc;
  }
  // The program name and complete option pairs make argc odd; an even argc means a last option
  // without its value, which the loop never looks at. An unknown option has emptied qvdmenu and so
  // ends here too.
  if (argc % 2 == 0 || in.qvdmenu.empty() || in.runs < 1) {
    std::cerr << "usage: qvdbench-zip --qvdmenu BIN [--runs N] [--huge-bytes N]\n";
    return 2;
  }
  std::string templ = (fs::temp_directory_path() / "qvdbench.XXXXXX").string();
  if (!mkdtemp(templ.data())) {
    std::perror("qvdbench-zip: mkdtemp");
    return 1;
  }
  in.work = templ;
  in.huge = bench::WriteTextFile(in.work + "/huge.txt", bench::LinesForSize(huge_bytes, 75), 75, 7);
  in.huge_disk = in.work + "/disk-huge";
  // Stays 1 when MakeDisk fails, so that path also ends in status 3.
  int missed = 1;
  if (bench::MakeDisk(in.huge_disk, in.huge)) {
    bench::Results r;
    bench::MeasureZipReadme(in, r);
    missed = 0;
    std::cout << "| figure | qvdmenu | peer | ratio | goal | met |\n|---|---|---|---|---|---|\n";
    for (const bench::ZipReadmeRow& row : bench::ZipReadmeRows(r)) {
      const std::string met = !row.has_goal   ? "-"
                              : !row.measured ? "not measured"
                              : row.met       ? "yes"
                                              : "NO";
      if (row.has_goal && !row.met) ++missed;
      std::cout << "| " << row.figure << " | " << row.qvd << " | " << row.peer << " | " << row.ratio
                << " | " << (row.has_goal ? row.goal : "-") << " | " << met << " |\n";
    }
  } else {
    std::cerr << "qvdbench-zip: cannot make the disk folder in " << in.work << "\n";
  }
  std::error_code error;
  fs::remove_all(in.work, error);
  return missed == 0 ? 0 : 3;
}
