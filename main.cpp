// qvdmenu: the diskette's user menu in a terminal. Reads the command line,
// opens the disk and runs the program on a terminal machine.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "check/check_command.h"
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

// The disk's folder, or why it cannot be opened.
bool OpenDisk(const std::filesystem::path& disk, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(disk, ec);
  if (!std::filesystem::exists(status)) {
    error = "no such folder";
  } else if (!std::filesystem::is_directory(status)) {
    error = "not a folder";
  } else if (DIR* folder = opendir(disk.c_str()); folder == nullptr) {
    error = std::strerror(errno);
  } else {
    closedir(folder);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const qvd::CommandLine line = qvd::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (line.action) {
    case qvd::CommandLine::Action::UsageError: return UsageError(line.error);
    case qvd::CommandLine::Action::Help: return Say(qvd::UsageText());
    case qvd::CommandLine::Action::Version: return Say(std::string("qvdmenu ") + QVD_VERSION + "\n");
    case qvd::CommandLine::Action::Check:
      return qvd::RunCheck(line.disks, line.json ? qvd::CheckFormat::Json : qvd::CheckFormat::Text,
                           stdout);
    case qvd::CommandLine::Action::Run: break;
  }
  const std::filesystem::path disk = line.disk.empty() ? "." : line.disk;
  if (std::string error; !OpenDisk(disk, error)) {
    std::fprintf(stderr, "qvdmenu: cannot open the disk %s: %s\n", disk.c_str(), error.c_str());
    return qvd::ExitNoInput;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("qvdmenu: standard input and output must be a terminal\n", stderr);
    return qvd::ExitFailure;
  }
  qvd::TerminalMachine machine(disk, line.printer);
  std::string error;
  if (!machine.Start(error)) {
    std::fprintf(stderr, "qvdmenu: %s\n", error.c_str());
    return qvd::ExitFailure;
  }
  auto program = std::make_unique<qvd::Program>(machine);
  qvd::RunProgram(*program);
}
