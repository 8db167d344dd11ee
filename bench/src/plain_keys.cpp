// Down and PgDn timed in a plain pseudo-terminal: each key written, then
// read until PlainQuietMs of quiet; the time is the last byte's, from the
// write. qvdmenu and less run side by side and take turns, key by key.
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

// Presses `key` once, after the answer to the last key.
void Press(PlainPty& p, const char* key, Side& side) {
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

}  // namespace

void MeasurePlainKeys(const Inputs& in, Results& out) {
  for (int run = 0; run < PlainRuns; ++run) {
    PlainPty q;
    bool qvd_up =
        q.Start({in.qvdmenu, "-C", in.large_disk, "--printer", in.work + "/printed.prn"}, in.work);
    q.ReadUntilQuiet(StartQuiet, Limit);
    q.Write("\r");
    q.ReadUntilQuiet(StartQuiet, Limit);
    qvd_up = qvd_up && q.Output().find("Viewing Options") != std::string::npos;
    if (!qvd_up) Fail(out.qvd_plain_down, "the viewer did not open");
    PlainPty l;
    bool less_up =
        l.Start({"less", in.large.path}, "/", {{"LESSHISTFILE", "-"}},
                {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEYIN", "LESSKEY", "LESSCHARSET"});
    l.ReadUntilQuiet(StartQuiet, Limit);
    less_up = less_up && !l.Output().empty();
    if (!less_up) Fail(out.less_plain_down, "less did not start");
    // Key by key in turn, so that both see the same machine.
    for (const char* key : {"\033OB", "\033[6~"}) {
      const bool down = key[1] == 'O';
      for (int i = 0; i < PlainPresses; ++i) {
        if (qvd_up) Press(q, key, down ? out.qvd_plain_down : out.qvd_plain_pgdn);
        if (less_up) Press(l, key, down ? out.less_plain_down : out.less_plain_pgdn);
      }
    }
  }
}

}  // namespace bench
