// Times the collection browser in a pseudo-terminal of 80 x 25 with its
// emulator: from the start to the first rows of the list, and to the whole
// list (the title box counts every disk and no longer says it is looking for
// more), with an empty cache and from the cache; and the peak memory
// (VmHWM) at the whole list, beside the menu of one disk. Prints one line a
// run and the medians.
//
//   qvdbench-browser QVDMENU COLLECTION DISKS FIRST_HEADING SAMPLE_DISK CACHE_DIR RUNS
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

struct Run {
  double first_ms = 0;    // the first rows of the list shown
  double counted_ms = 0;  // the title box counts every disk
  double whole_ms = 0;    // and no longer says it is looking for more: the scan is over
  long peak = 0;          // VmHWM at the whole list
};

double Since(Clock::time_point start, Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(at - start).count();
}

std::optional<Run> Browse(const std::string& qvdmenu, const std::string& collection,
                          const std::string& whole_text, const std::string& first_heading,
                          const std::string& cache) {
  qvd::PtyTerminal t;
  if (!t.Start(qvdmenu, {collection}, "/", {{"XDG_CACHE_HOME", cache}})) return std::nullopt;
  Run run;
  std::optional<Clock::time_point> first, counted, whole;
  // No quiet wait: the moment the screen first shows each is what counts.
  const bool done = t.WaitUntil(
      [&] {
        const auto now = Clock::now();
        if (!first && t.ScreenHas(first_heading)) first = now;
        if (!counted && t.ScreenHas(whole_text)) counted = now;
        if (!whole && t.ScreenHas(whole_text) && !t.ScreenHas("still looking")) whole = now;
        return first && whole;
      },
      Ms(60000), Ms(0));
  if (!done) {
    std::fprintf(stderr, "the browser did not show the whole list:\n%s", t.ScreenText().c_str());
    return std::nullopt;
  }
  run.first_ms = Since(t.SentAt(), *first);
  run.counted_ms = Since(t.SentAt(), *counted);
  run.whole_ms = Since(t.SentAt(), *whole);
  run.peak = t.PeakResident();
  t.Key(VTERM_KEY_ESCAPE);
  t.WaitForExit(Ms(10000));
  return run;
}

long MenuPeak(const std::string& qvdmenu, const std::string& sample_disk) {
  qvd::PtyTerminal t;
  if (!t.Start(qvdmenu, {"-C", sample_disk}, "/")) return 0;
  if (!t.WaitForText("Select Option using UP / Down Arrow Keys", Ms(10000))) return 0;
  const long peak = t.PeakResident();
  t.Key(VTERM_KEY_ESCAPE);
  t.WaitForExit(Ms(10000));
  return peak;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: qvdbench-browser QVDMENU COLLECTION DISKS FIRST_HEADING SAMPLE_DISK "
                 "CACHE_DIR RUNS\n");
    return 64;
  }
  const std::string qvdmenu = argv[1], collection = argv[2], first_heading = argv[4];
  const std::string sample_disk = argv[5], cache = argv[6];
  const long disks = std::atol(argv[3]);
  const int runs = std::max(1, std::atoi(argv[7]));
  const std::string whole_text = std::to_string(disks) + " disks";

  std::vector<double> cold_first, cold_whole, warm_first, warm_counted, warm_whole;
  std::vector<long> cold_peak, warm_peak, menu_peak;
  for (int r = 0; r < runs; ++r) {
    // The runs of the three alternate, so that each sees the same machine.
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::optional<Run> cold = Browse(qvdmenu, collection, whole_text, first_heading, cache);
    const std::optional<Run> warm = Browse(qvdmenu, collection, whole_text, first_heading, cache);
    const long menu = MenuPeak(qvdmenu, sample_disk);
    if (!cold || !warm || menu == 0) return 1;
    std::printf(
        "run %d: cold first %.1f ms, whole %.1f ms, VmHWM %ld KiB; cached first %.1f ms, "
        "all counted %.1f ms, scan over %.1f ms, VmHWM %ld KiB; menu VmHWM %ld KiB\n",
        r + 1, cold->first_ms, cold->whole_ms, cold->peak / 1024, warm->first_ms, warm->counted_ms,
        warm->whole_ms, warm->peak / 1024, menu / 1024);
    cold_first.push_back(cold->first_ms);
    cold_whole.push_back(cold->whole_ms);
    cold_peak.push_back(cold->peak);
    warm_first.push_back(warm->first_ms);
    warm_counted.push_back(warm->counted_ms);
    warm_whole.push_back(warm->whole_ms);
    warm_peak.push_back(warm->peak);
    menu_peak.push_back(menu);
  }
  const double menu = static_cast<double>(Median(menu_peak));
  auto per_disk = [&](long peak) { return (static_cast<double>(peak) - menu) / disks; };
  std::printf(
      "median cold: first rows %.1f ms, whole list %.1f ms, VmHWM %.1f MiB, %.0f B a disk\n",
      Median(cold_first), Median(cold_whole), Median(cold_peak) / 1048576.0,
      per_disk(Median(cold_peak)));
  std::printf(
      "median cached: first rows %.1f ms, all %ld counted %.1f ms, the rescan over %.1f ms, "
      "VmHWM %.1f MiB, %.0f B a disk\n",
      Median(warm_first), disks, Median(warm_counted), Median(warm_whole),
      Median(warm_peak) / 1048576.0, per_disk(Median(warm_peak)));
  std::printf("median menu of one disk: VmHWM %.1f MiB\n", menu / 1048576.0);
  return 0;
}
