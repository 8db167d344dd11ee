// Down and PgDn timed in a plain pseudo-terminal: each key written, then
// read until PlainQuietMs of quiet; the time is the last byte's, from the
// write. qvdmenu and less take turns, run by run.
#include <string>

#include "figures.h"
#include "plain_pty.h"

namespace bench {

namespace {

constexpr Ms StartQuiet(300);
constexpr Ms Limit(10000);

void Fail(Side& side, const std::string& what) {
  if (side.failure.empty()) side.failure = what;
}

// Presses `key` PlainPresses times, each after the answer to the last.
void Presses(PlainPty& p, const char* key, Side& side) {
  for (int i = 0; i < PlainPresses; ++i) {
    const long writes = p.WriteCalls();
    const Clock::time_point sent = p.Write(key);
    const PlainPty::Answer answer = p.ReadUntilQuiet(Ms(PlainQuietMs), Limit);
    if (answer.bytes == 0) {
      Fail(side, "no answer");
      return;
    }
    side.ms.Add(std::chrono::duration<double, std::milli>(answer.last - sent).count());
    side.bytes.Add(static_cast<double>(answer.bytes));
    if (writes >= 0) side.writes.Add(static_cast<double>(p.WriteCalls() - writes));
  }
}

void Both(PlainPty& p, Side& down, Side& pgdn) {
  Presses(p, "\033OB", down);
  Presses(p, "\033[6~", pgdn);
}

}  // namespace

void MeasurePlainKeys(const Inputs& in, Results& out) {
  for (int run = 0; run < PlainRuns; ++run) {
    {
      PlainPty p;
      const bool up = p.Start({in.qvdmenu, "-C", in.large_disk, "--printer", in.work + "/printed.prn"},
                              in.work);
      p.ReadUntilQuiet(StartQuiet, Limit);
      p.Write("\r");
      p.ReadUntilQuiet(StartQuiet, Limit);
      if (!up || p.Output().find("Viewing Options") == std::string::npos) {
        Fail(out.qvd_plain_down, "the viewer did not open");
      } else {
        Both(p, out.qvd_plain_down, out.qvd_plain_pgdn);
      }
    }
    {
      PlainPty p;
      const bool up = p.Start({"less", in.large.path}, "/", {{"LESSHISTFILE", "-"}},
                              {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEYIN", "LESSKEY", "LESSCHARSET"});
      p.ReadUntilQuiet(StartQuiet, Limit);
      if (!up || p.Output().empty()) {
        Fail(out.less_plain_down, "less did not start");
      } else {
        Both(p, out.less_plain_down, out.less_plain_pgdn);
      }
    }
  }
}

}  // namespace bench
