// qvdmenu: the diskette's user menu in a terminal. Reads the command line
// and runs the program on a terminal machine.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/terminal/terminal_machine.h"
#include "shell/program.h"

namespace {

constexpr const char* Usage =
    "Usage: qvdmenu [-C DIR] [--printer DEST]\n"
    "Shows the user menu of the disk in the current folder: the title box with\n"
    "the headings of DISKID.QVD and the menu of its five options.\n"
    "\n"
    "Options:\n"
    "  -C DIR           use the disk in DIR instead of the current folder\n"
    "  --printer DEST   send what is printed on LPT1 to DEST:\n"
    "                     a device such as /dev/lp0 or /dev/usb/lp0\n"
    "                     pdf:DIR/       a new PDF file in DIR for each job\n"
    "                     pdf:FILE.pdf   every page of the run in one PDF file\n"
    "                     cups, cups:QUEUE   the print service, as PDF jobs\n"
    "                     cups-raw:QUEUE     the print service, bytes unchanged\n"
    "                     any other path     a file the bytes are appended to\n"
    "                   (default: /dev/lp0, else /dev/usb/lp0, else the print\n"
    "                   service's default queue)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Keys:\n"
    "  Up, Down         move the menu bar (it wraps at both ends)\n"
    "  Enter            run the highlighted option; start printing\n"
    "  ESC              close a dialog; cancel printing\n"
    "  any key          stop printing\n"
    "  PgUp, PgDn, Up, Down, Home, End   page through the README file\n"
    "\n"
    "Exit status:\n"
    "  0     the menu was left with option 5, or DISKID.QVD is missing\n"
    "  1     standard input or output is not a terminal, or it cannot be used\n"
    "  2     a usage error\n"
    "  N     after the line \"Runtime error N at ...\": that I/O error's number\n"
    "        (2 file not found, 100 read error, 101 write error, 160 device fault)\n"
    "  129, 130, 131, 143   ended by SIGHUP or a lost terminal, SIGINT (Ctrl-C),\n"
    "        SIGQUIT, SIGTERM\n"
    "\n"
    "Terminal:\n"
    "  The menu needs 80 x 25 cells and stands at the top left of a larger\n"
    "  terminal; a smaller one shows the size needed until it is enlarged.\n"
    "  Without colours, or with NO_COLOR set to a non-empty value, it shows as on\n"
    "  a monochrome display. Outside a UTF-8 locale only ASCII is sent: frames\n"
    "  in the terminal's line drawing (or + - = |), other glyphs as look-alikes.\n"
    "\n"
    "Environment:\n"
    "  NO_COLOR         non-empty: monochrome, whatever the terminal can show\n"
    "  ESCDELAY         milliseconds the ESC key waits for the rest of a key's\n"
    "                   sequence (default here: 25)\n";

struct Options {
  std::filesystem::path disk_dir = ".";
  std::string printer;
  bool help = false;
  bool version = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qvdmenu: %s (try 'qvdmenu --help')\n", message.c_str());
  return 2;
}

// Parses the arguments; returns 0, or the exit status of a usage error.
int Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-C" || arg == "--printer") {
      if (!has_value || argv[i + 1][0] == '\0') {
        return UsageError(std::string(arg) + " needs a value");
      }
      if (arg == "-C") {
        options.disk_dir = argv[++i];
      } else {
        options.printer = argv[++i];
      }
    } else if (arg.starts_with("--printer=")) {
      options.printer = std::string(arg.substr(10));
    } else {
      return UsageError("unknown argument '" + std::string(arg) + "'");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int status = Parse(argc, argv, options); status != 0) return status;
  if (options.help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("qvdmenu %s\n", QVD_VERSION);
    return 0;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.disk_dir, ec)) {
    return UsageError("-C " + options.disk_dir.string() + ": no such folder");
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("qvdmenu: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  qvd::TerminalMachine machine(options.disk_dir, options.printer);
  std::string error;
  if (!machine.Start(error)) {
    std::fprintf(stderr, "qvdmenu: %s\n", error.c_str());
    return 1;
  }
  auto program = std::make_unique<qvd::Program>(machine);
  qvd::RunProgram(*program);
}
