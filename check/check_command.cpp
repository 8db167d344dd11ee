// The check command: one report per disk, and the exit status of them all.
#include "check/check_command.h"

#include "check/report_format.h"

namespace qvd {

// Checks the disks one by one and folds their outcomes into a single exit status, writing each
// report before the next disk is started. A blank line parts text reports only.
int RunCheck(const std::vector<std::string>& disks, CheckFormat format, std::FILE* out,
             const CheckOptions& options) {
  const std::vector<std::string> named = disks.empty() ? std::vector<std::string>{"."} : disks;
  bool errors = false, unopened = false;
  bool first = true;
  for (const std::string& disk : named) {
    const DiskReport report = CheckDisk(disk, options);
    unopened |= !report.opened;
    errors |= report.Count(Level::Error) > 0;
    if (format == CheckFormat::Json) {
      std::fputs(FormatJson(report).c_str(), out);
    } else {
      if (!first) std::fputc('\n', out);
      std::fputs(FormatText(report).c_str(), out);
    }
    first = false;
  }
  std::fflush(out);
  // An unopened disk also carries an Error finding, so this test must come first.
  if (unopened) return CheckNoInput;
  return errors ? CheckFoundErrors : CheckClean;
}

}  // namespace qvd
