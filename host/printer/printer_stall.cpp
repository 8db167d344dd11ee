// The stall rule of printer writes, with its clock and its waits as seams.
#include "host/printer/printer_stall.h"

namespace qvd {

int WriteThroughStalls(const uint8_t* bytes, std::size_t count, const WriteSome& write_some,
                       const StallRules& rules, int error_code) {
  auto progress = rules.now();
  auto checked = progress;
  while (count > 0) {
    const long took = write_some(bytes, count);
    if (took < 0) return error_code;
    if (took > 0) {
      bytes += took;
      count -= static_cast<std::size_t>(took);
      progress = checked = rules.now();
      continue;
    }
    const auto now = rules.now();
    if (now - progress >= rules.limit) return error_code;
    if (rules.give_up && now - checked >= rules.check_every) {
      if (rules.give_up()) return error_code;
      checked = rules.now();
    }
    rules.wait();
  }
  return 0;
}

}  // namespace qvd
