// qvdmenu: the diskette's user menu in a terminal. Reads the command line, opens
// the disk (a folder, an archive or a floppy image) and runs the program on a
// terminal machine. The print and archive modules are loaded from here
// (host/module), at their first use.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/check_command.h"
#include "host/disk/disk.h"
#include "host/dos/dos_run.h"
#include "host/module/loaded_modules.h"
#include "host/terminal/terminal_machine.h"
#include "shell/command_line.h"
#include "shell/program.h"

namespace {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qvdmenu: %s (try 'qvdmenu --help')\n", message.c_str());
  return qvd::ExitUsage;
}

// Writes --help or --version; a standard output that takes it not whole
// (a full disk, a closed pipe) fails the program.
int Say(const std::string& text) {
  std::signal(SIGPIPE, SIG_IGN);
  const bool wrote = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) != 0 || !wrote || std::ferror(stdout)) {
    std::fprintf(stderr, "qvdmenu: cannot write to standard output: %s\n", std::strerror(errno));
    return qvd::ExitFailure;
  }
  return qvd::ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const qvd::CommandLine line = qvd::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (line.action) {
    case qvd::CommandLine::Action::UsageError: return UsageError(line.error);
    case qvd::CommandLine::Action::Help: return Say(qvd::UsageText());
    case qvd::CommandLine::Action::Version: return Say(std::string("qvdmenu ") + QVD_VERSION + "\n");
    case qvd::CommandLine::Action::Check: {
      qvd::CheckOptions options;
      options.archive_module = qvd::LoadedArchiveModule;
      return qvd::RunCheck(line.disks, line.json ? qvd::CheckFormat::Json : qvd::CheckFormat::Text,
                           stdout, options);
    }
    case qvd::CommandLine::Action::Run: break;
  }
  if (line.dos && !qvd::FindDosbox(std::getenv("PATH"))) {
    std::fprintf(stderr, "qvdmenu: %s\n", qvd::NoDosboxLine);
    return qvd::ExitDosUnavailable;
  }
  // The disk is opened, and read in place, before the terminal is taken.
  const std::string disk_path = line.disk.empty() ? "." : line.disk;
  std::string disk_error;
  std::unique_ptr<qvd::DiskSource> disk =
      qvd::OpenDiskSource(disk_path, qvd::LoadedArchiveModule, disk_error);
  if (!disk) {
    std::fprintf(stderr, "qvdmenu: %s\n", disk_error.c_str());
    return qvd::ExitNoInput;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("qvdmenu: standard input and output must be a terminal\n", stderr);
    return qvd::ExitFailure;
  }
  qvd::TerminalMachine machine(std::move(disk), line.printer, qvd::LoadedPrintModule);
  if (line.theme_palette) machine.SetPalette(qvd::Palette::Terminal);
  std::string error;
  if (!machine.Start(error)) {
    std::fprintf(stderr, "qvdmenu: %s\n", error.c_str());
    return qvd::ExitFailure;
  }
  auto program = std::make_unique<qvd::Program>(machine);
  if (line.dos) {
    // Left with option 5: the disk's program runs, as the Execute dialog
    // tells, once the terminal is given back.
    machine.ThenRun([&](int code) {
      if (code != qvd::ExitOk || program->shell.MenuChoice != 5) return code;
      return qvd::RunDiskProgramAt(disk_path, qvd::LoadedArchiveModule,
                                   program->shell.Disk.StartCommand);
    });
  }
  qvd::RunProgram(*program);
}
