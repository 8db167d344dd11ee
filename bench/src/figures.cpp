// The benchmark figures: qvdmenu and its peers driven through the same steps.
#include "figures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "floor.h"
#include "pty_session.h"

extern char** environ;

namespace bench {

namespace {

constexpr Ms Quiet(60);     // "answer complete": nothing more for this long
constexpr Ms Short(5000);   // time allowed for a screen answer
constexpr Ms Long(120000);  // time allowed for the 100 MB file

const char* const MenuItems[] = {"View the README File", "Execute  the Program",
                                 "Print  Documentation", "Print an  Order Form",
                                 "Exit  QVD User  Menu"};

// Starts argv[0] (a path, or a name on PATH) with the rest as arguments.
bool Start(PtySession& s, const std::vector<std::string>& argv, const std::string& cwd,
           const std::vector<std::pair<std::string, std::string>>& env = {},
           const std::vector<std::string>& unset = {}) {
  return s.Start(argv[0], {argv.begin() + 1, argv.end()}, cwd, env, unset);
}

// Reads until `done` holds, then until nothing has come for `quiet`.
bool WaitFor(PtySession& s, const std::function<bool()>& done, Ms quiet, Ms timeout) {
  return s.WaitUntil(done, timeout, quiet);
}

bool WaitForText(PtySession& s, std::string_view text, Ms quiet, Ms timeout) {
  return WaitFor(
      s, [&] { return s.ScreenHas(text); }, quiet, timeout);
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void Record(Side& side, const PtySession& s) {
  side.ms.Add(s.AnswerMs());
  side.bytes.Add(static_cast<double>(s.AnswerBytes()));
  if (const long writes = s.AnswerWrites(); writes >= 0)
    side.writes.Add(static_cast<double>(writes));
  if (side.sample.empty()) side.sample = s.AnswerOutput();
  side.app_keys = s.LastPrivateMode(1).value_or(false);
}

void Fail(Side& side, const std::string& what) {
  if (side.failure.empty()) side.failure = what;
}

std::vector<std::string> QvdArgs(const Inputs& in, const std::string& disk) {
  return {in.qvdmenu, "-C", disk, "--printer", in.work + "/printed.prn"};
}

// Runs `argv` with its output to /dev/null and adds the time from the spawn
// to its exit.
void TimeCommand(const std::vector<std::string>& argv, Side& side) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(side, argv[0] + " failed");
  } else {
    side.ms.Add(MsBetween(start, Clock::now()));
  }
  posix_spawn_file_actions_destroy(&actions);
}

bool StartLess(PtySession& s, const std::string& file) {
  return Start(s, {"less", file}, "/", {{"LESSHISTFILE", "-"}},
               {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEYIN", "LESSKEY", "LESSCHARSET"});
}

bool MenuComplete(const PtySession& s) {
  return s.ScreenHas(" Select Option using UP / Down Arrow Keys ") &&
         s.ScreenHas(" one was provided on the disk, by the Author.");
}

// Starts qvdmenu on `disk` and opens the README viewer on its first page.
bool OpenViewer(const Inputs& in, PtySession& s, const std::string& disk, const TextFile& file,
                Ms timeout) {
  if (!Start(s, QvdArgs(in, disk), in.work)) return false;
  if (!WaitFor(
          s, [&] { return MenuComplete(s); }, Quiet, Short))
    return false;
  s.Key(VTERM_KEY_ENTER);
  return WaitFor(
      s, [&] { return s.ScreenHas("Viewing Options") && s.ScreenHas(file.LineTag(21)); }, Quiet,
      timeout);
}

// The goal's floor for one PgDn: the 21 page rows as they now show, each with
// a cursor move to its start.
size_t PageFloor(const PtySession& s) {
  const Screen cells = s.Snapshot();
  size_t bytes = 0;
  for (int row = 1; row <= 21; ++row) {
    bytes += CupLen(row + 1, 2);
    for (int col = 1; col <= 78; ++col) {
      const uint32_t ch = cells[static_cast<size_t>(row * s.cols() + col)].ch;
      bytes += ch == 0 ? 1 : Utf8Len(ch);
    }
  }
  return bytes;
}

// The goal's floor for one Down: a scroll region over the page rows, one line
// feed, a cursor move to the new row and its 78 characters.
size_t ScrollFloor(const PtySession& s) {
  const std::string region = "\x1b[2;22r";
  const Screen cells = s.Snapshot();
  size_t bytes = region.size() + 1 + CupLen(22, 2);
  for (int col = 1; col <= 78; ++col) {
    const uint32_t ch = cells[static_cast<size_t>(21 * s.cols() + col)].ch;
    bytes += ch == 0 ? 1 : Utf8Len(ch);
  }
  return bytes;
}

// Presses `key` (or sends `bytes`) `runs` times; after press i the screen
// must show `tag(i)`.
template <typename Press, typename Tag>
void Repeat(PtySession& s, int runs, Side& side, Press press, Tag tag) {
  for (int i = 1; i <= runs; ++i) {
    press();
    if (!WaitForText(s, tag(i), Quiet, Short)) {
      Fail(side, "no answer showing \"" + tag(i) + "\"");
      return;
    }
    Record(side, s);
  }
}

}  // namespace

double Samples::Median() const {
  std::vector<double> v = values;
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Samples::Min() const {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Samples::Max() const {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void MeasureMenu(const Inputs& in, Results& out) {
  std::vector<std::string> dialog = {"dialog", "--menu", "Select Option using UP / Down Arrow Keys",
                                     "0",      "0",      "5"};
  for (int i = 0; i < 5; ++i) {
    dialog.push_back(std::to_string(i + 1));
    dialog.push_back(MenuItems[i]);
  }
  // Starts are short and vary with the machine: three times the runs.
  for (int run = 0; run < 3 * in.runs; ++run) {
    TimeCommand({in.qvdmenu, "--version"}, out.qvd_version);
    TimeCommand({"dialog", "--version"}, out.dialog_version);
    {
      PtySession s;
      if (!Start(s, QvdArgs(in, in.sample_disk), in.work) ||
          !WaitFor(
              s, [&] { return MenuComplete(s); }, Quiet, Short)) {
        Fail(out.qvd_start, "the menu did not show");
      } else {
        Record(out.qvd_start, s);
        out.qvd_menu_peak.Add(static_cast<double>(s.PeakResident()));
        const Screen before = s.Snapshot();
        s.Key(VTERM_KEY_DOWN);
        if (!WaitForText(s, "instructions needed to start the Main Program.", Quiet, Short)) {
          Fail(out.qvd_step, "the bar did not move");
        } else {
          Record(out.qvd_step, s);
          out.qvd_step_floor = CellFloor(before, s.Snapshot(), s.cols());
          out.qvd_step_cells = ChangedCells(before, s.Snapshot());
        }
      }
    }
    {
      PtySession s;
      if (!Start(s, dialog, in.work) ||
          !WaitFor(
              s, [&] { return s.ScreenHas(MenuItems[4]) && s.ScreenHas("Cancel"); }, Quiet,
              Short)) {
        Fail(out.dialog_start, "the menu did not show");
      } else {
        Record(out.dialog_start, s);
        out.dialog_menu_peak.Add(static_cast<double>(s.PeakResident()));
        const Screen before = s.Snapshot();
        s.Key(VTERM_KEY_DOWN);
        if (!WaitFor(
                s, [&] { return !SameScreen(s.Snapshot(), before); }, Quiet, Short)) {
          Fail(out.dialog_step, "the bar did not move");
        } else {
          Record(out.dialog_step, s);
          out.dialog_step_floor = CellFloor(before, s.Snapshot(), s.cols());
        }
      }
    }
  }
}

void MeasureViewerDown(const Inputs& in, Results& out) {
  const TextFile& file = in.small;
  PtySession q;
  const bool qvd_up = OpenViewer(in, q, in.small_disk, file, Short);
  if (!qvd_up) Fail(out.qvd_down, "the viewer did not show the first page");
  PtySession l;
  const bool less_up = StartLess(l, file.path) && WaitForText(l, file.LineTag(24), Quiet, Short);
  if (!less_up) Fail(out.less_down, "less did not show the first page");
  // Press by press in turn, so that both see the same machine.
  for (int i = 1; i <= in.runs; ++i) {
    if (qvd_up) {
      Repeat(
          q, 1, out.qvd_down, [&] { q.Key(VTERM_KEY_DOWN); },
          [&](int) { return file.LineTag(21 + static_cast<size_t>(i)); });
    }
    if (less_up) {
      Repeat(
          l, 1, out.less_down, [&] { l.Key(VTERM_KEY_DOWN); },
          [&](int) { return file.LineTag(24 + static_cast<size_t>(i)); });
    }
  }
  if (qvd_up && out.qvd_down.failure.empty()) out.down_floor = ScrollFloor(q);
  if (less_up) {
    Repeat(
        l, in.runs, out.less_j, [&] { l.Bytes("j"); },
        [&](int i) { return file.LineTag(24 + static_cast<size_t>(in.runs + i)); });
  }
}

void MeasureViewerPage(const Inputs& in, Results& out) {
  const TextFile& file = in.large;
  PtySession q;
  const bool qvd_up = OpenViewer(in, q, in.large_disk, file, Short);
  if (!qvd_up) Fail(out.qvd_pgdn, "the viewer did not show the first page");
  PtySession l;
  const bool less_up = StartLess(l, file.path) && WaitForText(l, file.LineTag(24), Quiet, Short);
  if (!less_up) Fail(out.less_pgdn, "less did not show the first page");
  for (int i = 1; i <= in.runs; ++i) {
    if (qvd_up) {
      Repeat(
          q, 1, out.qvd_pgdn, [&] { q.Key(VTERM_KEY_PAGEDOWN); },
          [&](int) { return file.LineTag(21 + 21 * static_cast<size_t>(i)); });
    }
    if (less_up) {
      Repeat(
          l, 1, out.less_pgdn, [&] { l.Key(VTERM_KEY_PAGEDOWN); },
          [&](int) { return file.LineTag(24 + 24 * static_cast<size_t>(i)); });
    }
  }
  if (qvd_up && out.qvd_pgdn.failure.empty()) out.pgdn_floor = PageFloor(q);
}

namespace {

// qvdmenu: Enter on option 1, End as soon as the first page shows; the time
// runs from Enter to the last byte of the last page.
void HugeInQvdmenu(const Inputs& in, Results& out) {
  const TextFile& file = in.huge;
  PtySession s;
  if (!Start(s, QvdArgs(in, in.huge_disk), in.work) ||
      !WaitFor(
          s, [&] { return MenuComplete(s); }, Quiet, Short)) {
    Fail(out.qvd_end, "the menu did not show");
    return;
  }
  s.Key(VTERM_KEY_ENTER);
  const Clock::time_point enter = s.SentAt();
  const size_t mark = s.Output().size();
  if (!WaitFor(
          s, [&] { return s.ScreenHas(file.LineTag(21)); }, Ms(0), Long)) {
    Fail(out.qvd_end, "the first page did not show");
    return;
  }
  out.qvd_load.ms.Add(MsBetween(enter, s.LastByteAt()));
  s.Key(VTERM_KEY_END);
  if (!WaitForText(s, file.LineTag(file.lines), Quiet, Long)) {
    Fail(out.qvd_end, "the last page did not show");
    return;
  }
  out.qvd_end.ms.Add(MsBetween(enter, s.LastByteAt()));
  out.qvd_end.bytes.Add(static_cast<double>(s.Output().size() - mark));
  out.qvd_peak.Add(static_cast<double>(s.PeakResident()));
}

// less: G once the first page shows; the time runs from G to the last page.
void HugeInLess(const Inputs& in, Results& out) {
  const TextFile& file = in.huge;
  PtySession s;
  if (!StartLess(s, file.path) || !WaitForText(s, file.LineTag(24), Quiet, Short)) {
    Fail(out.less_end, "less did not show the first page");
    return;
  }
  s.Bytes("G");
  // less shows the last page at once and its "(END)" prompt only once it
  // has counted the lines; the answer is complete with the prompt.
  if (!WaitFor(
          s, [&] { return s.ScreenHas(file.LineTag(file.lines)) && s.ScreenHas("(END)"); }, Quiet,
          Long)) {
    Fail(out.less_end, "less did not show the last page");
    return;
  }
  Record(out.less_end, s);
}

// A child process maps `bytes` of fresh memory the way a large arena does
// (large pages advised) and writes one byte in every 4 KiB page: what the
// kernel and the machine charge for memory first touched.
void TimeFreshMemory(size_t bytes, Side& side) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) _exit(1);
    madvise(memory, bytes, MADV_HUGEPAGE);
    auto* p = static_cast<volatile char*>(memory);
    for (size_t i = 0; i < bytes; i += 4096) p[i] = 1;
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    Fail(side, "the fresh memory could not be mapped");
    return;
  }
  side.ms.Add(MsBetween(start, Clock::now()));
}

}  // namespace

void MeasureIdle(const Inputs& in, Results& out) {
  auto rest = [](PtySession& s, Samples& into) {
    const long before = s.ContextSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds));
    const long after = s.ContextSwitches();
    if (before >= 0 && after >= 0) into.Add(static_cast<double>(after - before));
  };
  {
    PtySession s;
    if (Start(s, QvdArgs(in, in.sample_disk), in.work) &&
        WaitFor(
            s, [&] { return MenuComplete(s); }, Quiet, Short)) {
      rest(s, out.qvd_idle);
    }
  }
  PtySession s;
  if (StartLess(s, in.small.path) && WaitForText(s, in.small.LineTag(24), Quiet, Short)) {
    rest(s, out.less_idle);
  }
}

namespace {

// PgDn held down over a slow link: SlowLinkPresses presses, one every
// SlowLinkRepeatMs. `batched`: the keys pass through a terminal busy
// drawing, which hands on all keys pressed so far every 100 ms, in one
// write; else each is written into the terminal when pressed. Complete when
// the screen shows `last` and the link has been quiet for 300 ms; the time
// runs from the last press.
void HoldPageDown(PtySession& s, bool batched, const std::string& last, Side& side) {
  const std::string key = "\x1b[6~";
  s.SetLinkRate(SlowLinkBytesPerSecond);
  const size_t mark = s.Output().size();
  const Clock::time_point first = Clock::now();
  int pressed = 0, sent = 0;
  Clock::time_point last_press = first;
  const auto press_at = [&](int i) { return first + Ms(SlowLinkRepeatMs * i); };
  const auto batch_at = [&](int i) { return first + Ms(100 * i); };
  int batches = 0;
  const Clock::time_point deadline = first + std::chrono::seconds(180);
  while (sent < SlowLinkPresses || !s.ScreenHas(last)) {
    const Clock::time_point now = Clock::now();
    if (now > deadline) {
      Fail(side, "the last page did not show over the slow link");
      s.SetLinkRate(0);
      return;
    }
    while (pressed < SlowLinkPresses && press_at(pressed) <= now) {
      last_press = press_at(pressed);
      ++pressed;
      if (!batched) {
        s.Bytes(key);
        ++sent;
      }
    }
    if (batched && sent < pressed && batch_at(batches) <= now) {
      std::string keys;
      for (; sent < pressed; ++sent) keys += key;
      s.Bytes(keys);
      ++batches;
    } else if (batched && batch_at(batches) <= now) {
      ++batches;
    }
    s.WaitUntil([] { return false; }, Ms(2), Ms(0));  // the link carries on meanwhile
  }
  s.WaitQuiet(Ms(300), Ms(60000));
  side.ms.Add(std::chrono::duration<double, std::milli>(s.LastByteAt() - last_press).count());
  side.bytes.Add(static_cast<double>(s.Output().size() - mark));
  s.SetLinkRate(0);
}

}  // namespace

void MeasureSlowLink(const Inputs& in, Results& out) {
  const TextFile& file = in.large;
  for (int batched = 0; batched < 2; ++batched) {
    {
      PtySession s;
      if (!OpenViewer(in, s, in.large_disk, file, Short)) {
        Fail(out.qvd_slow[batched], "the viewer did not show the first page");
      } else {
        HoldPageDown(s, batched == 1, file.LineTag(21 + 21 * SlowLinkPresses),
                     out.qvd_slow[batched]);
      }
    }
    PtySession s;
    if (!StartLess(s, file.path) || !WaitForText(s, file.LineTag(24), Quiet, Short)) {
      Fail(out.less_slow[batched], "less did not show the first page");
      continue;
    }
    HoldPageDown(s, batched == 1, file.LineTag(24 + 24 * SlowLinkPresses), out.less_slow[batched]);
  }
}

void MeasureHugeFile(const Inputs& in, Results& out) {
  out.kept_chars = in.huge.lines * std::min<size_t>(in.huge.width, 78);
  for (int run = 0; run < in.runs; ++run) {
    HugeInQvdmenu(in, out);
    HugeInLess(in, out);
    TimeCommand({"wc", "-l", in.huge.path}, out.wc);
    TimeCommand({in.load_floor, in.huge.path}, out.load_floor);
    if (!out.qvd_peak.Empty())
      TimeFreshMemory(static_cast<size_t>(out.qvd_peak.Max()), out.fresh_memory);
  }
}

}  // namespace bench
