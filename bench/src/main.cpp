// qvdbench: measures qvdmenu beside the programs users would pick instead
// (dialog, less, wc) and prints the table of figures.
//
//   qvdbench --qvdmenu BIN --sample-disk DIR [--results FILE] [--runs N]
//            [--commit ID] [--huge-bytes N] [--only keys|huge|menu]
//
// --only keys measures the viewer's Down and PgDn alone, both ways (the
// emulator's and the plain pseudo-terminal's), --only huge the 100 MB
// README alone, --only menu the start and the menu step beside dialog's;
// none of them writes the results file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "figures.h"
#include "files.h"
#include "report.h"
#include "zip_readme.h"

namespace {

namespace fs = std::filesystem;

// An empty string means the option was not given; Parse insists on the first two, and the rest may
// stay as they are here.
struct Options {
  std::string qvdmenu, sample_disk, results, commit, only;
  int runs = 11;
  size_t huge_bytes = 100'000'000;
};

// Reads name and value pairs, so a repeated option keeps its last value. An unknown name fails at
// once.
bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--qvdmenu")
      o.qvdmenu = value;
    else if (name == "--sample-disk")
      o.sample_disk = value;
    else if (name == "--results")
      o.results = value;
    else if (name == "--commit")
      o.commit = value;
    else if (name == "--only")
      o.only = value;
    else if (name == "--runs")
      o.runs = std::atoi(value.c_str());
    else if (name == "--huge-bytes")
      o.huge_bytes = std::strtoull(value.c_str(), nullptr, 10);
    else
      return false;
  }
  // An odd argc means the program name plus whole pairs: 5 is two pairs, while 4 leaves a name
  // without its value and is refused. Text that atoi cannot read as a number gives 0 runs, which
  // the lower bound turns away.
  return argc % 2 == 1 && !o.qvdmenu.empty() && !o.sample_disk.empty() && o.runs >= 1 &&
         (o.only.empty() || o.only == "keys" || o.only == "huge" || o.only == "menu");
}

void Step(const char* what) { std::cerr << "qvdbench: " << what << "\n"; }

// The viewer's keys, both ways of measuring them, beside less.
void MeasureKeys(const bench::Inputs& in, bench::Results& r) {
  Step("viewer Down: qvdmenu, less");
  bench::MeasureViewerDown(in, r);
  Step("viewer PgDn: qvdmenu, less");
  bench::MeasureViewerPage(in, r);
  // This part takes its counts from PlainRuns and PlainPresses, so --runs does not change it.
  Step("viewer Down and PgDn in a plain pseudo-terminal: qvdmenu, less");
  bench::MeasurePlainKeys(in, r);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::cerr << "usage: qvdbench --qvdmenu BIN --sample-disk DIR [--results FILE] [--runs N]"
                 " [--commit ID] [--huge-bytes N] [--only keys|huge|menu]\n";
    return 2;
  }
  std::string templ = (fs::temp_directory_path() / "qvdbench.XXXXXX").string();
  // mkdtemp replaces the X's inside templ itself, so from here on templ holds the real folder
  // name.
  if (!mkdtemp(templ.data())) {
    std::perror("qvdbench: mkdtemp");
    return 1;
  }
  bench::Inputs in;
  // Made absolute because the programs are started in other working directories, where a relative
  // path would point elsewhere.
  in.qvdmenu = fs::absolute(o.qvdmenu).string();
  // The floor program is looked for beside the running binary, whatever the current directory is.
  in.load_floor = (fs::read_symlink("/proc/self/exe").parent_path() / "qvdbench-floor").string();
  in.sample_disk = fs::absolute(o.sample_disk).string();
  in.work = templ;
  in.runs = o.runs;

  Step(("generating the files in " + in.work).c_str());
  in.small = bench::WriteTextFile(in.work + "/small.txt", 100, 78, 6);
  in.large = bench::WriteTextFile(in.work + "/large.txt", 100'000, 78, 6);
  // The width of 75 goes into both calls and has to stay the same in both, as the line count is
  // worked out from it.
  in.huge =
      bench::WriteTextFile(in.work + "/huge.txt", bench::LinesForSize(o.huge_bytes, 75), 75, 7);
  in.small_disk = in.work + "/disk-small";
  in.large_disk = in.work + "/disk-large";
  in.huge_disk = in.work + "/disk-huge";
  if (!bench::MakeDisk(in.small_disk, in.small) || !bench::MakeDisk(in.large_disk, in.large) ||
      !bench::MakeDisk(in.huge_disk, in.huge)) {
    std::cerr << "qvdbench: cannot make the disk folders in " << in.work << "\n";
    return 1;
  }

  // Read after the files are written and before the first measurement; DescribeRun reads the load
  // again for the end.
  const std::string load_at_start = bench::LoadAverage();
  bench::Results r;
  // Parse let through three values only, so the last branch is "huge". The empty path makes Report
  // print without writing a file, and missed goals do not affect the exit status here.
  if (!o.only.empty()) {
    if (o.only == "keys") {
      MeasureKeys(in, r);
    } else if (o.only == "menu") {
      Step("start and menu step: qvdmenu, dialog");
      bench::MeasureMenu(in, r);
    } else {
      Step("100 MB README: qvdmenu, less, wc -l");
      bench::MeasureHugeFile(in, r);
    }
    bench::Report(in, r, bench::DescribeRun(in, o.commit, load_at_start), "");
    std::error_code error;
    fs::remove_all(in.work, error);
    return 0;
  }
  Step("start and menu step: qvdmenu, dialog");
  bench::MeasureMenu(in, r);
  MeasureKeys(in, r);
  Step("idle: qvdmenu, less");
  bench::MeasureIdle(in, r);
  Step("PgDn held over a 9600-baud link: qvdmenu, less (about two minutes)");
  bench::MeasureSlowLink(in, r);
  Step("100 MB README: qvdmenu, less, wc -l");
  bench::MeasureHugeFile(in, r);
  Step("100 MB README in a ZIP: qvdmenu on the ZIP and the folder, bsdtar | wc -l");
  bench::MeasureZipReadme(in, r);

  // Clearing the path keeps Report from opening, and so truncating, the existing results file; the
  // table is still printed.
  if (o.runs < 5 && !o.results.empty()) {
    std::cerr << "qvdbench: fewer than 5 runs; " << o.results << " is left as it was\n";
    o.results.clear();
  }
  const int missed =
      bench::Report(in, r, bench::DescribeRun(in, o.commit, load_at_start), o.results);
  std::error_code error;
  fs::remove_all(in.work, error);
  // Status 3 means that goals were missed or not measured, apart from 1 for a failed setup and 2
  // for wrong usage.
  return missed == 0 ? 0 : 3;
}
