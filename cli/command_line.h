// The program's command line: options read with getopt_long, and the usage
// text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvd {

struct CommandLine {
  enum class Action { Run, Check, List, Help, Version, UsageError };
  Action action = Action::Run;
  // The disk as named: -C DIR or the DISK operand; empty for the current
  // folder. The caller resolves it.
  std::string disk;
  std::string printer;  // --printer DEST; empty for the default
  bool dos = false;     // --dos: after option 5 the disk's program runs in DOSBox
  // --unconfined-dos: as --dos, with DOSBox outside its box (the network and
  // the user's files in its reach).
  bool dos_unconfined = false;
  // For Check: every disk named (-C DIR and the DISK operands), in order;
  // none for the current folder. --format json asks for JSON lines. For
  // List: the one collection, in `disk`.
  std::vector<std::string> disks;
  bool json = false;
  // --palette terminal: the page's colours as the terminal's 16 theme
  // colours, not the VGA's.
  bool theme_palette = false;
  int jobs = 0;  // --jobs N for Check; 0 for the number of processors
  // --level for Check: "error", "warning" or "note", the least level of a
  // finding reported; empty for all of them.
  std::string level;
  std::string error;  // for UsageError: what was wrong, one line
};

// Reads the arguments (argv[0] is the program's name). Never prints.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage error for the long option --`name` that getopt_long refused:
// it begins more than one of `names` ("ambiguous"), or none of them
// ("unrecognized").
std::string UnknownLongOption(std::string_view name, const std::vector<std::string_view>& names);

// The --help text.
const char* UsageText();

}  // namespace qvd
