// Times a disk's file view in a pseudo-terminal of 80 x 25 with its emulator:
// `qvdmenu DISK` from the spawn to the view with its first row, and in the
// browser over COLLECTION (DISK's heading on its first row) from Enter to
// the same. Prints one line a run and the medians.
//
//   qvdbench-files QVDMENU DISK COLLECTION FIRST_ROW CACHE_DIR RUNS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pty_terminal.h"

namespace {

using qvd::Clock;
using qvd::Ms;

constexpr const char* FilesTitle = "QUORVEL DISKERY Files";

double Since(Clock::time_point start, Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(at - start).count();
}

// From the last send to the view showing `first_row`; nothing on timeout.
std::optional<double> ViewShown(qvd::PtyTerminal& t, const std::string& first_row) {
  std::optional<Clock::time_point> shown;
  const bool done = t.WaitUntil(
      [&] {
        if (!shown && t.ScreenHas(FilesTitle) && t.ScreenHas(first_row)) shown = Clock::now();
        return shown.has_value();
      },
      Ms(20000), Ms(0));
  if (!done) {
    std::fprintf(stderr, "the file view did not show:\n%s", t.ScreenText().c_str());
    return std::nullopt;
  }
  return Since(t.SentAt(), *shown);
}

std::optional<double> Alone(const std::string& qvdmenu, const std::string& disk,
                            const std::string& first_row, const std::string& cache) {
  qvd::PtyTerminal t;
  if (!t.Start(qvdmenu, {disk}, "/", {{"XDG_CACHE_HOME", cache}})) return std::nullopt;
  const std::optional<double> ms = ViewShown(t, first_row);
  t.Key(VTERM_KEY_ESCAPE);
  t.WaitForExit(Ms(10000));
  return ms;
}

std::optional<double> FromBrowser(const std::string& qvdmenu, const std::string& collection,
                                  const std::string& first_row, const std::string& cache) {
  qvd::PtyTerminal t;
  if (!t.Start(qvdmenu, {collection}, "/", {{"XDG_CACHE_HOME", cache}})) return std::nullopt;
  if (!t.WaitUntil([&] { return t.ScreenHas("disks") && !t.ScreenHas("still looking"); },
                   Ms(20000))) {
    std::fprintf(stderr, "the browser did not show its list:\n%s", t.ScreenText().c_str());
    return std::nullopt;
  }
  t.Key(VTERM_KEY_ENTER);
  const std::optional<double> ms = ViewShown(t, first_row);
  t.Key(VTERM_KEY_ESCAPE);
  t.WaitForText("Select a Disk", Ms(10000));
  t.Key(VTERM_KEY_ESCAPE);
  t.WaitForExit(Ms(10000));
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: qvdbench-files QVDMENU DISK COLLECTION FIRST_ROW CACHE_DIR RUNS\n");
    return 64;
  }
  const std::string qvdmenu = argv[1], disk = argv[2], collection = argv[3];
  const std::string first_row = argv[4], cache = argv[5];
  const int runs = std::max(1, std::atoi(argv[6]));
  std::vector<double> alone, browsed;
  for (int r = 0; r < runs; ++r) {
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::optional<double> a = Alone(qvdmenu, disk, first_row, cache);
    const std::optional<double> b = FromBrowser(qvdmenu, collection, first_row, cache);
    if (!a || !b) return 1;
    std::printf(
        "run %d: alone, start to the view %.1f ms; in the browser, Enter to the view %.1f ms\n",
        r + 1, *a, *b);
    alone.push_back(*a);
    browsed.push_back(*b);
  }
  std::printf(
      "median: alone, start to the view %.1f ms; in the browser, Enter to the view %.1f ms\n",
      Median(alone), Median(browsed));
  return 0;
}
