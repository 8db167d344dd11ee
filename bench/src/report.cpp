// The benchmark report: the table of figures, ratios and goals, and the results file.
#include "report.h"

#include <sched.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "zip_readme.h"

namespace bench {

namespace {

// One line of the table, with its cells already formatted as text and in the order of Table's
// header.
struct Row {
  std::string figure, qvd, peer, ratio, goal, met;
};

// The format must take exactly one double. Text longer than 63 characters is cut to fit the
// buffer.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// "median (min..max)", or just the value when every run gave the same.
std::string Show(const Samples& s, const char* format) {
  // Tested first, so that the median and the range are not asked of an empty set. The equality
  // below compares the raw values, not the printed ones: runs of 1.001 and 1.002 at two decimals
  // show as "1.00 (1.00..1.00)".
  if (s.Empty()) return "not measured";
  if (s.Min() == s.Max()) return Fmt(format, s.Median());
  return Fmt(format, s.Median()) + " (" + Fmt(format, s.Min()) + ".." + Fmt(format, s.Max()) + ")";
}

// Times keep two decimals and byte counts none; a side without samples reads "not measured"
// through Show.
std::string Ms(const Side& side) { return Show(side.ms, "%.2f"); }
std::string Bytes(const Side& side) { return Show(side.bytes, "%.0f"); }

// Divides the median of one set by the median of the other, not run by run: medians of 6 and 8
// give 0.75. An empty set or a zero divisor gives no value, which ShowRatio prints as a dash.
std::optional<double> Ratio(const Samples& a, const Samples& b) {
  if (a.Empty() || b.Empty() || b.Median() == 0) return std::nullopt;
  return a.Median() / b.Median();
}

std::string ShowRatio(std::optional<double> r) { return r ? Fmt("%.2f", *r) : "-"; }

// A missing measurement wins over the verdict, so "NO" appears only for figures that were really
// taken.
std::string Met(bool measured, bool met) {
  if (!measured) return "not measured";
  return met ? "yes" : "NO";
}

// Takes bytes and divides by 1,048,576, so 100,000,000 bytes show as 95.4 MiB.
std::string Mib(double bytes) { return Fmt("%.1f MiB", bytes / (1024.0 * 1024.0)); }

// Builds the table's rows in print order and adds to missed for each goal that fails. It does not
// reset missed, so the caller starts it at 0.
std::vector<Row> Rows(const Results& r, const Inputs& in, int& missed) {
  std::vector<Row> rows;
  // A goal without a measurement counts as missed, so a program that did not run cannot pass
  // unnoticed. The last cell passed in is ignored and rebuilt from the two flags. Callers join the
  // presence flag and the comparison with &&, which keeps the comparison from running when that
  // flag is false.
  auto goal_row = [&](const Row& row, bool measured, bool met) {
    if (!measured || !met) ++missed;
    rows.push_back(Row{row.figure, row.qvd, row.peer, row.ratio, row.goal, Met(measured, met)});
  };
  // A figure with no goal of its own.
  auto info_row = [&](const Row& row) {
    // Goal and verdict become dashes whatever the caller passed, and missed is left alone.
    rows.push_back(
        Row{row.figure, row.qvd, row.peer, row.ratio, std::string(1, '-'), std::string(1, '-')});
  };

  // One flag serves both start rows: if either program has no start time, the time and the bytes
  // are both "not measured".
  const bool start = !r.qvd_start.ms.Empty() && !r.dialog_start.ms.Empty();
  goal_row({"start to the complete menu: time (ms)", Ms(r.qvd_start), Ms(r.dialog_start),
            ShowRatio(Ratio(r.qvd_start.ms, r.dialog_start.ms)), "at most dialog's", ""},
           start, start && r.qvd_start.ms.Median() <= r.dialog_start.ms.Median());
  goal_row({"start to the complete menu: bytes", Bytes(r.qvd_start), Bytes(r.dialog_start),
            ShowRatio(Ratio(r.qvd_start.bytes, r.dialog_start.bytes)), "at most dialog's", ""},
           start, start && r.qvd_start.bytes.Median() <= r.dialog_start.bytes.Median());

  // Shown so that a reader can tell how much of the start is the process itself; it has no goal.
  info_row({"the process start alone: --version to its exit (ms)", Ms(r.qvd_version),
            Ms(r.dialog_version), ShowRatio(Ratio(r.qvd_version.ms, r.dialog_version.ms)), "", ""});

  // The floor is printed inside the goal's text for comparison only. The verdict compares
  // qvdmenu's median bytes with dialog's.
  const bool step = !r.qvd_step.bytes.Empty() && !r.dialog_step.bytes.Empty();
  goal_row({"menu bar one step down: bytes", Bytes(r.qvd_step), Bytes(r.dialog_step),
            ShowRatio(Ratio(r.qvd_step.bytes, r.dialog_step.bytes)),
            "at most dialog's (the floor of qvdmenu's own cells: " +
                std::to_string(r.qvd_step_floor) + ")",
            ""},
           step, step && r.qvd_step.bytes.Median() <= r.dialog_step.bytes.Median());
  info_row({"menu bar one step down: time (ms)", Ms(r.qvd_step), Ms(r.dialog_step),
            ShowRatio(Ratio(r.qvd_step.ms, r.dialog_step.ms)), "", ""});

  const bool down = !r.qvd_down.bytes.Empty() && !r.less_down.bytes.Empty();
  // Two limits hold together here: less's own bytes and 1.2 times the computed floor. With a floor
  // of 50 bytes the second limit is 60, so a median of 65 fails even if less sends 80. The figures
  // for less's j key are shown but not judged.
  goal_row({"viewer one Down (one-line scroll): bytes", Bytes(r.qvd_down),
            Bytes(r.less_down) + " (ESC O B); " + Bytes(r.less_j) + " (j)",
            ShowRatio(Ratio(r.qvd_down.bytes, r.less_down.bytes)),
            "at most less's (ESC O B) and 1.2 x floor " + std::to_string(r.down_floor) + " = " +
                Fmt("%.0f", 1.2 * static_cast<double>(r.down_floor)),
            ""},
           down,
           down && r.qvd_down.bytes.Median() <= r.less_down.bytes.Median() &&
               r.qvd_down.bytes.Median() <= 1.2 * static_cast<double>(r.down_floor));
  goal_row({"viewer one Down: time (ms)", Ms(r.qvd_down),
            Ms(r.less_down) + " (ESC O B); " + Ms(r.less_j) + " (j)",
            ShowRatio(Ratio(r.qvd_down.ms, r.less_down.ms)), "at most less's (ESC O B)", ""},
           down, down && r.qvd_down.ms.Median() <= r.less_down.ms.Median());

  // This byte goal comes from the computed floor alone, so qvdmenu's samples are enough to judge
  // it; a floor of 1000 bytes allows 1050. The time goal further down compares with less and
  // therefore has a flag that needs both sides.
  const bool page = !r.qvd_pgdn.bytes.Empty();
  const double page_goal = 1.05 * static_cast<double>(r.pgdn_floor);
  goal_row(
      {"viewer one PgDn: bytes", Bytes(r.qvd_pgdn), Bytes(r.less_pgdn),
       ShowRatio(Ratio(r.qvd_pgdn.bytes, r.less_pgdn.bytes)),
       "at most 1.05 x 21 rows " + std::to_string(r.pgdn_floor) + " = " + Fmt("%.0f", page_goal),
       ""},
      page, page && r.qvd_pgdn.bytes.Median() <= page_goal);
  const bool page_time = !r.qvd_pgdn.ms.Empty() && !r.less_pgdn.ms.Empty();
  goal_row({"viewer one PgDn: time (ms)", Ms(r.qvd_pgdn), Ms(r.less_pgdn),
            ShowRatio(Ratio(r.qvd_pgdn.ms, r.less_pgdn.ms)), "at most less's", ""},
           page_time, page_time && r.qvd_pgdn.ms.Median() <= r.less_pgdn.ms.Median());

  // The same keys in a plain pseudo-terminal that answers nothing.
  const bool plain_down = !r.qvd_plain_down.ms.Empty() && !r.less_plain_down.ms.Empty();
  // The label is built from the constants that drive the measurement, so it follows them when they
  // change.
  goal_row({"viewer one Down, plain pty (no answers; " + std::to_string(PlainPresses) + " keys x " +
                std::to_string(PlainRuns) + " runs, to the last byte before " +
                std::to_string(PlainQuietMs) + " ms quiet): time (ms)",
            Ms(r.qvd_plain_down), Ms(r.less_plain_down),
            ShowRatio(Ratio(r.qvd_plain_down.ms, r.less_plain_down.ms)), "at most less's", ""},
           plain_down, plain_down && r.qvd_plain_down.ms.Median() <= r.less_plain_down.ms.Median());
  // Press adds a write count only when the counter could be read, so this cell can say "not
  // measured" beside valid byte counts.
  info_row({"viewer one Down, plain pty: bytes; write() calls",
            Bytes(r.qvd_plain_down) + "; " + Show(r.qvd_plain_down.writes, "%.0f"),
            Bytes(r.less_plain_down) + "; " + Show(r.less_plain_down.writes, "%.0f"), "-", "", ""});
  const bool plain_pgdn = !r.qvd_plain_pgdn.ms.Empty() && !r.less_plain_pgdn.ms.Empty();
  goal_row({"viewer one PgDn, plain pty: time (ms)", Ms(r.qvd_plain_pgdn), Ms(r.less_plain_pgdn),
            ShowRatio(Ratio(r.qvd_plain_pgdn.ms, r.less_plain_pgdn.ms)), "at most less's", ""},
           plain_pgdn, plain_pgdn && r.qvd_plain_pgdn.ms.Median() <= r.less_plain_pgdn.ms.Median());
  info_row({"viewer one PgDn, plain pty: bytes; write() calls",
            Bytes(r.qvd_plain_pgdn) + "; " + Show(r.qvd_plain_pgdn.writes, "%.0f"),
            Bytes(r.less_plain_pgdn) + "; " + Show(r.less_plain_pgdn.writes, "%.0f"), "-", "", ""});

  // Every key's answer in one write(2).
  Samples all_writes;
  // The write counts of the three keys are pooled. Requiring both the smallest and the largest to
  // be 1 means that a single answer sent in two writes fails the row, which a median would hide.
  for (const Side* side : {&r.qvd_step, &r.qvd_down, &r.qvd_pgdn}) {
    for (double v : side->writes.values) all_writes.Add(v);
  }
  const bool writes = !all_writes.Empty();
  goal_row({"one key, one write: write() calls per answer (menu step; Down; PgDn)",
            Show(r.qvd_step.writes, "%.0f") + "; " + Show(r.qvd_down.writes, "%.0f") + "; " +
                Show(r.qvd_pgdn.writes, "%.0f"),
            "dialog " + Show(r.dialog_step.writes, "%.0f") + "; less " +
                Show(r.less_down.writes, "%.0f") + "; less " + Show(r.less_pgdn.writes, "%.0f"),
            "-", "1 for every answer", ""},
           writes, writes && all_writes.Min() == 1 && all_writes.Max() == 1);

  // Judged by the worst run: one context switch in one run is enough to miss the goal. There is no
  // ratio, because the wanted value is zero.
  const bool idle = !r.qvd_idle.Empty() && !r.less_idle.Empty();
  goal_row(
      {"idle at the menu: wake-ups in " + std::to_string(IdleSeconds) + " s (context switches)",
       Show(r.qvd_idle, "%.0f"), Show(r.less_idle, "%.0f") + " (less)", "-", "none", ""},
      idle, idle && r.qvd_idle.Max() == 0);

  // The order must match the indexes of qvd_slow and less_slow; Failures names the same two
  // entries in the same order.
  const char* const drivers[2] = {"keys written when pressed", "keys in batches every 100 ms"};
  for (int d = 0; d < 2; ++d) {
    const Side& q = r.qvd_slow[d];
    const Side& l = r.less_slow[d];
    const bool slow = !q.ms.Empty() && !l.ms.Empty();
    // The byte limit is a fixed number, 5400 for three pages or 1800 a page, and does not depend
    // on what less sent. Both programs must still have times for the row to count as measured.
    goal_row(
        {std::string("PgDn held (20 at 30/s) at 9600 baud, ") + drivers[d] + ": bytes", Bytes(q),
         Bytes(l) + " (less)", ShowRatio(Ratio(q.bytes, l.bytes)), "at most 3 pages, 5400", ""},
        slow, slow && q.bytes.Median() <= 5400);
    // Unlike the bytes above, the time is held against less's median under the same way of sending
    // keys.
    goal_row({std::string("PgDn held at 9600 baud, ") + drivers[d] +
                  ": last press to the complete screen (ms)",
              Ms(q), Ms(l) + " (less)", ShowRatio(Ratio(q.ms, l.ms)), "at most less's", ""},
             slow, slow && q.ms.Median() <= l.ms.Median());
  }

  info_row({"100 MB README: option 1 to the first page (the loading) (ms)", Ms(r.qvd_load), "-",
            "-", "", ""});
  // The same qvdmenu samples are judged three times from here, against less, wc and the floor
  // program. Each row has its own flag, so one missing peer leaves the other two verdicts intact.
  const bool end_less = !r.qvd_end.ms.Empty() && !r.less_end.ms.Empty();
  const auto to_less = Ratio(r.qvd_end.ms, r.less_end.ms);
  // The verdict uses the unrounded ratio: 0.504 is printed as 0.50 and still misses the goal of
  // 0.5.
  goal_row({"100 MB README, option 1 then End, to the last page: time (ms)", Ms(r.qvd_end),
            Ms(r.less_end) + " (less G)", ShowRatio(to_less), "at most 0.5 x less's", ""},
           end_less, end_less && *to_less <= 0.5);
  const bool end_wc = !r.qvd_end.ms.Empty() && !r.wc.ms.Empty();
  const auto to_wc = Ratio(r.qvd_end.ms, r.wc.ms);
  goal_row({"100 MB README, the same time against wc -l (ms)", Ms(r.qvd_end), Ms(r.wc) + " (wc -l)",
            ShowRatio(to_wc), "at most 2 x wc -l's", ""},
           end_wc, end_wc && *to_wc <= 2.0);
  const bool end_floor = !r.qvd_end.ms.Empty() && !r.load_floor.ms.Empty();
  const auto to_floor = Ratio(r.qvd_end.ms, r.load_floor.ms);
  goal_row({"100 MB README, the same time against the floor: the file read into large pages and "
            "its lines indexed, in a plain loop (ms)",
            Ms(r.qvd_end), Ms(r.load_floor) + " (qvdbench-floor)", ShowRatio(to_floor),
            "at most 1.5 x the floor's", ""},
           end_floor, end_floor && *to_floor <= 1.5);
  // The verdicts for these rows arrive ready-made in z; passing them through goal_row makes them
  // count in the same total as the rest.
  for (const ZipReadmeRow& z : ZipReadmeRows(r)) {
    if (z.has_goal)
      goal_row({z.figure, z.qvd, z.peer, z.ratio, z.goal, ""}, z.measured, z.met);
    else
      info_row({z.figure, z.qvd, z.peer, z.ratio, "", ""});
  }
  info_row({"100 MB README, open + End: bytes", Bytes(r.qvd_end), Bytes(r.less_end) + " (less G)",
            ShowRatio(Ratio(r.qvd_end.bytes, r.less_end.bytes)), "", ""});

  // The cells show the largest peak of the runs while the ratio divides the medians, so the ratio
  // need not equal the quotient of the two cells.
  info_row({"memory at the complete menu: VmHWM",
            r.qvd_menu_peak.Empty() ? "not measured" : Mib(r.qvd_menu_peak.Max()),
            r.dialog_menu_peak.Empty() ? "not measured" : Mib(r.dialog_menu_peak.Max()),
            ShowRatio(Ratio(r.qvd_menu_peak, r.dialog_menu_peak)), "", ""});
  info_row({"this machine: a new process first touching as much memory as qvdmenu's peak (ms)",
            Ms(r.fresh_memory), "-", "-", "", ""});

  const bool peak = !r.qvd_peak.Empty();
  // The limit grows with the input: the characters kept, 32 bytes for each line and a fixed 5 MiB.
  // With 90,000,000 characters kept and 1,300,000 lines that is 90,000,000 + 41,600,000 +
  // 5,242,880 = 136,842,880 bytes, shown as 130.5 MiB.
  const double mem_goal = static_cast<double>(r.kept_chars) +
                          32.0 * static_cast<double>(in.huge.lines) + 5.0 * 1024 * 1024;
  // The file size is wrapped as a set of one value, so that Ratio can divide the peak by it.
  Samples size;
  size.Add(static_cast<double>(in.huge.bytes));
  // The largest peak decides, so one run over the limit misses the goal.
  goal_row({"memory after loading the 100 MB README: VmHWM",
            peak ? Mib(r.qvd_peak.Max()) : "not measured",
            Mib(static_cast<double>(in.huge.bytes)) + " (file)", ShowRatio(Ratio(r.qvd_peak, size)),
            "at most " + Mib(static_cast<double>(r.kept_chars)) + " kept + 32 B x " +
                std::to_string(in.huge.lines) + " lines + 5 MiB = " + Mib(mem_goal),
            ""},
           peak, peak && r.qvd_peak.Max() <= mem_goal);
  return rows;
}

// Gives a Markdown table. Cell text goes in as it is, so a Row must not hold a vertical bar or a
// line break, and the order of the cells must follow the header.
std::string Table(const std::vector<Row>& rows) {
  std::ostringstream out;
  out << "| figure | qvdmenu | peer | ratio | goal | met? |\n|---|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    out << "| " << row.figure << " | " << row.qvd << " | " << row.peer << " | " << row.ratio
        << " | " << row.goal << " | " << row.met << " |\n";
  }
  return out.str();
}

// The bytes with control characters spelled out.
std::string Escaped(const std::string& bytes) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and fall
  // into the control branch. This way UTF-8 text passes through unchanged, ESC O B reads \eOB and
  // a bell reads \x07.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      // Four characters and the closing zero fit in here.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Writes 16 bytes to a line: the offset in hex, the byte values, then the same bytes as text.
// Empty input gives an empty string.
std::string HexDump(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 16) {
    char line[100];
    int len = std::snprintf(line, sizeof line, "%04zx ", i);
    std::string hex(line, static_cast<size_t>(len));
    std::string text;
    // Runs to a full 16 even on a short last line, and pads each absent byte with three spaces so
    // that the text column stays aligned. For 20 bytes the second line starts with 0010, holds 4
    // values and gets 36 spaces of padding.
    for (size_t j = i; j < i + 16; ++j) {
      if (j < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[j]);
        char h[4];
        std::snprintf(h, sizeof h, " %02x", c);
        hex += h;
        // Only printable ASCII is shown as itself. Other bytes, including each byte of a longer
        // UTF-8 character, become a dot, so one byte stays one column.
        text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.';
      } else {
        hex += "   ";
      }
    }
    out += hex + "  " + text + "\n";
  }
  return out;
}

// One list item for each side named below that recorded a failure. The result is empty when none
// did, and Report then leaves the whole section out.
std::string Failures(const Results& r) {
  std::string out;
  auto add = [&](const char* name, const Side& side) {
    if (!side.failure.empty()) out += std::string("- ") + name + ": " + side.failure + "\n";
  };
  add("qvdmenu start", r.qvd_start);
  add("dialog start", r.dialog_start);
  add("qvdmenu menu step", r.qvd_step);
  add("dialog menu step", r.dialog_step);
  add("qvdmenu Down", r.qvd_down);
  add("less Down", r.less_down);
  add("less j", r.less_j);
  add("qvdmenu PgDn", r.qvd_pgdn);
  add("less PgDn", r.less_pgdn);
  add("qvdmenu 100 MB End", r.qvd_end);
  add("less 100 MB G", r.less_end);
  add("wc -l", r.wc);
  add("qvdbench-floor", r.load_floor);
  add("qvdmenu --version", r.qvd_version);
  add("dialog --version", r.dialog_version);
  add("qvdmenu PgDn at 9600 baud, keys when pressed", r.qvd_slow[0]);
  add("less PgDn at 9600 baud, keys when pressed", r.less_slow[0]);
  add("qvdmenu PgDn at 9600 baud, keys in batches", r.qvd_slow[1]);
  add("less PgDn at 9600 baud, keys in batches", r.less_slow[1]);
  return out;
}

// Every run's value of the timings, in the order taken.
std::string EveryRun(const Results& r) {
  std::string out;
  auto add = [&](const char* name, const Samples& s) {
    // A set without values gets no line at all, rather than a name with nothing after it.
    if (s.Empty()) return;
    out.append("- ").append(name).append(":");
    for (double v : s.values) out.append(" ").append(Fmt("%.2f", v));
    out += "\n";
  };
  add("qvdmenu start", r.qvd_start.ms);
  add("dialog start", r.dialog_start.ms);
  add("qvdmenu menu step", r.qvd_step.ms);
  add("dialog menu step", r.dialog_step.ms);
  add("qvdmenu viewer Down", r.qvd_down.ms);
  add("less Down (ESC O B)", r.less_down.ms);
  add("less j", r.less_j.ms);
  add("qvdmenu viewer PgDn", r.qvd_pgdn.ms);
  add("less PgDn", r.less_pgdn.ms);
  add("qvdmenu 100 MB, option 1 to the first page", r.qvd_load.ms);
  add("qvdmenu 100 MB, option 1 then End", r.qvd_end.ms);
  add("less 100 MB, G", r.less_end.ms);
  add("wc -l 100 MB", r.wc.ms);
  add("the floor (qvdbench-floor) 100 MB", r.load_floor.ms);
  add("first touch of qvdmenu's peak in a new process", r.fresh_memory.ms);
  return out;
}

// Runs the command through the shell and keeps the first line of its output, at most 255 bytes,
// without trailing spaces and line end. If the pipe cannot be opened or nothing is printed, the
// result is empty. Only standard output is read, which is why callers add 2>&1. The exit status is
// not looked at.
std::string Command(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    if (std::fgets(buf, sizeof buf, pipe)) out = buf;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

// The first field of /proc/loadavg is the one-minute average; it is kept as text, since it is only
// printed.
std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one;
  loadavg >> one;
  return one.empty() ? "unknown" : one;
}

// Meant to be called once the measurements are over: the date and the second load figure are taken
// here, while the first load figure is handed in by the caller.
RunInfo DescribeRun(const Inputs& in, const std::string& commit, const std::string& load_at_start) {
  RunInfo info;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Counts the CPUs this process may use, which can be fewer than the machine has. Bound to 2 of
  // 8, the report says "run on 2 of its 8 CPUs"; a failed call gives 0.
  const int cpus = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  char date[64];
  const std::time_t now = std::time(nullptr);
  // gmtime is what makes the UTC in the format true; local time would need another label.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  info.date = date;
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model;
  int cores = 0;
  while (std::getline(cpuinfo, line)) {
    // Each logical CPU has its own "processor" line, so this counts hardware threads too. The
    // model name comes from the first block that has one, and the 2 skips the colon and the space
    // after it.
    if (line.rfind("processor", 0) == 0) ++cores;
    if (model.empty() && line.rfind("model name", 0) == 0) model = line.substr(line.find(':') + 2);
  }
  struct utsname uts;
  uname(&uts);
  info.machine = model + ", " + std::to_string(cores) + " cores, " + uts.sysname + " " +
                 uts.release + " " + uts.machine;
  info.load = "load average (1 minute) " + load_at_start + " at the start, " + LoadAverage() +
              " at the end (the machine is shared); run on " + std::to_string(cpus) + " of its " +
              std::to_string(cores) + " CPUs";
  std::string dialog = Command("dialog --version 2>&1");
  // The prefix is 9 characters long, so "Version: 1.3" becomes "1.3"; the word dialog is put in
  // front below. Other output is kept whole.
  if (dialog.rfind("Version: ", 0) == 0) dialog = dialog.substr(9);
  // The quotes keep a path with spaces in one piece for the shell.
  info.versions = Command("'" + in.qvdmenu + "' --version 2>&1") +
                  (commit.empty() ? "" : " (commit " + commit + ")") + "; " +
                  Command("less --version 2>&1") + "; dialog " + dialog;
  info.runs = in.runs;
  info.inputs = std::to_string(in.small.lines) + " lines of " + std::to_string(in.small.width) +
                " characters; " + std::to_string(in.large.lines) + " lines of " +
                std::to_string(in.large.width) + " characters; " + std::to_string(in.huge.bytes) +
                " bytes = " + std::to_string(in.huge.lines) + " lines of " +
                std::to_string(in.huge.width) + " characters (CR LF)";
  return info;
}

// Prints the table and the failures, writes the results file if a path is given, and returns the
// number of goals missed or not measured, which main turns into its exit status.
int Report(const Inputs& in, const Results& r, const RunInfo& info, const std::string& path) {
  int missed = 0;
  // Rows fills in missed, so this has to come before missed is printed or returned.
  const std::string table = Table(Rows(r, in, missed));
  const std::string failures = Failures(r);
  std::cout << "\n" << table;
  if (!failures.empty()) std::cout << "\nNot measured:\n" << failures;
  std::cout << "\nGoals missed or not measured: " << missed << "\n";
  if (path.empty()) return missed;

  // Truncates at once, so the former report is gone from here on. The early return above is what
  // protects it when no path is given.
  std::ofstream out(path, std::ios::trunc);
  // The section of bench/run.sh in results.md; run.sh puts it there.
  out << "Written by `bash bench/run.sh` on " << info.date << ". How each figure is taken: "
      << "[README.md](README.md).\n\n"
      << "- Machine: " << info.machine << "\n"
      << "- Load: " << info.load << "\n"
      << "- Programs: " << info.versions << "\n"
      << "- Terminal: 80 x 25 pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8\n"
      << "- Runs per timing: " << info.runs << ", " << 3 * info.runs
      << " for the start and the menu step (median, then min..max)\n"
      << "- Inputs: " << info.inputs << "\n"
      << "- Keys: qvdmenu set application cursor keys: " << (r.qvd_down.app_keys ? "yes" : "no")
      << " (Down sent as " << (r.qvd_down.app_keys ? "ESC O B" : "ESC [ B")
      << "); less: " << (r.less_down.app_keys ? "yes" : "no")
      << "; dialog: " << (r.dialog_step.app_keys ? "yes" : "no") << "\n\n"
      << table << "\n"
      << "Menu step: " << r.qvd_step_cells << " cells change; the floor for dialog's own step is "
      << r.dialog_step_floor << " bytes.\n";
  // Has its own heading in the file, while the terminal output shows the same list under a plain
  // label.
  if (!failures.empty()) out << "\n## Not measured\n\n" << failures;
  out << "\n## What qvdmenu sends\n\nOne Down in the viewer (" << r.qvd_down.sample.size()
      << " bytes):\n\n```\n"
      << Escaped(r.qvd_down.sample) << "\n```\n\n```\n"
      << HexDump(r.qvd_down.sample) << "```\n\n"
      << "One step down in the menu (" << r.qvd_step.sample.size() << " bytes):\n\n```\n"
      << Escaped(r.qvd_step.sample) << "\n```\n\n"
      << "For comparison, less's Down (ESC O B, " << r.less_down.sample.size()
      << " bytes):\n\n```\n"
      << Escaped(r.less_down.sample) << "\n```\n"
      << "\n## Every run (ms)\n\n"
      << EveryRun(r);
  return missed;
}

}  // namespace bench
