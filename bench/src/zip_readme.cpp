// The 100 MB README inside a ZIP: qvdmenu reads it in place, entry data
// inflated as it is read, against the same README in a folder and against
// bsdtar inflating it into wc -l.
#include "zip_readme.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "pty_session.h"

extern char** environ;

namespace bench {

namespace {

constexpr Ms Quiet(60);
constexpr Ms Short(5000);
constexpr Ms Long(120000);
constexpr double Goal = 1.5;  // qvdmenu's time at most 1.5 x bsdtar | wc -l's

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void Fail(Side& side, const std::string& what) {
  if (side.failure.empty()) side.failure = what;
}

std::string Zip(const Inputs& in) { return in.work + "/DISK.ZIP"; }

// Runs `command` with sh, its output to /dev/null; the time from the spawn to
// the exit, or a negative number when it failed.
double TimeShell(const std::string& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  const bool ok =
      posix_spawnp(&pid, "sh", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const double ms = MsBetween(start, Clock::now());
  posix_spawn_file_actions_destroy(&actions);
  return ok ? ms : -1;
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// qvdmenu on `disk`: the time from Enter on option 1 to the last byte of the
// last page after End.
void OpenAndEnd(const Inputs& in, const std::string& disk, Side& side) {
  const TextFile& file = in.huge;
  PtySession s;
  if (!s.Start(in.qvdmenu, {"--printer", in.work + "/printed.prn", disk}, in.work) ||
      !s.WaitUntil([&] { return s.ScreenHas(" Select Option using UP / Down Arrow Keys "); }, Short,
                   Quiet)) {
    Fail(side, "the menu did not show");
    return;
  }
  s.Key(VTERM_KEY_ENTER);
  const Clock::time_point enter = s.SentAt();
  if (!s.WaitUntil([&] { return s.ScreenHas(file.LineTag(21)); }, Long, Ms(0))) {
    Fail(side, "the first page did not show");
    return;
  }
  s.Key(VTERM_KEY_END);
  if (!s.WaitUntil([&] { return s.ScreenHas(file.LineTag(file.lines)); }, Long, Quiet)) {
    Fail(side, "the last page did not show");
    return;
  }
  side.ms.Add(MsBetween(enter, s.LastByteAt()));
}

std::string Show(const Side& side) {
  const Samples& s = side.ms;
  if (!side.failure.empty()) return "failed: " + side.failure;
  if (s.Empty()) return "not measured";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.2f (%.2f..%.2f)", s.Median(), s.Min(), s.Max());
  return buf;
}

std::string ShowRatio(const Samples& a, const Samples& b) {
  if (a.Empty() || b.Empty() || b.Median() <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", a.Median() / b.Median());
  return buf;
}

}  // namespace

void MeasureZipReadme(const Inputs& in, Results& out) {
  const std::string make = "cd " + Quoted(in.huge_disk) + " && bsdtar --format zip -cf " +
                           Quoted(Zip(in)) + " DISKID.QVD README.TXT";
  if (TimeShell(make) < 0) {
    Fail(out.qvd_zip_end, "bsdtar could not make DISK.ZIP");
    Fail(out.bsdtar_wc, "bsdtar could not make DISK.ZIP");
    return;
  }
  const std::string peer = "bsdtar -xOf " + Quoted(Zip(in)) + " README.TXT | wc -l";
  for (int run = 0; run < in.runs; ++run) {
    OpenAndEnd(in, Zip(in), out.qvd_zip_end);
    OpenAndEnd(in, in.huge_disk, out.qvd_zip_folder_end);
    const double ms = TimeShell(peer);
    if (ms < 0)
      Fail(out.bsdtar_wc, "bsdtar -xOf | wc -l failed");
    else
      out.bsdtar_wc.ms.Add(ms);
  }
}

std::vector<ZipReadmeRow> ZipReadmeRows(const Results& r) {
  std::vector<ZipReadmeRow> rows;
  const Samples& zip = r.qvd_zip_end.ms;
  const Samples& folder = r.qvd_zip_folder_end.ms;
  const Samples& peer = r.bsdtar_wc.ms;
  // The peer's pipe is written \| so that the Markdown table keeps its columns.
  ZipReadmeRow goal{"100 MB README in a ZIP, option 1 then End, to the last page: time (ms)",
                    Show(r.qvd_zip_end),
                    Show(r.bsdtar_wc) + " (bsdtar -xOf DISK.ZIP README.TXT \\| wc -l)",
                    ShowRatio(zip, peer), "at most 1.5 x bsdtar \\| wc -l's"};
  goal.has_goal = true;
  goal.measured = !zip.Empty() && !peer.Empty() && r.qvd_zip_end.failure.empty();
  goal.met = goal.measured && zip.Median() <= Goal * peer.Median();
  rows.push_back(goal);
  rows.push_back(ZipReadmeRow{"100 MB README in a ZIP against the same in a folder (ms)",
                              Show(r.qvd_zip_end), Show(r.qvd_zip_folder_end) + " (folder)",
                              ShowRatio(zip, folder), ""});
  return rows;
}

}  // namespace bench
