// The command line of the real binary: help, version, usage errors, and a
// standard input that is not a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "disk_folder.h"
#include "pty_terminal.h"

namespace qvd {
namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the binary with `args` (shell words), input from /dev/null and the
// outputs into files.
RunResult RunBinary(const std::string& args) {
  DiskFolder scratch;
  const auto out = scratch.path() / "out";
  const auto err = scratch.path() / "err";
  const std::string command = std::string("'") + ProgramUnderTest() + "' " + args + " </dev/null >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
  const RunResult help = RunBinary("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: qvdmenu", 0), 0u) << help.out;
  for (const char* word : {"-C DIR", "--printer DEST", "ESC", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const RunResult version = RunBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qvdmenu ", 0), 0u);
  EXPECT_EQ(Lines(version.out), 1);
}

TEST(CommandLine, UsageErrorsGiveOneLineAndStatusTwo) {
  DiskFolder disk;
  for (const std::string args : {"--bogus", "-C", "extra", "--printer", "-C /no/such/folder"}) {
    const RunResult run = RunBinary(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(Lines(run.err), 1) << args << ": " << run.err;
    EXPECT_EQ(run.out, "") << args;
  }
}

TEST(CommandLine, NotATerminalGivesOneLineAndStatusOne) {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD", {"a", "b", "c", "NONE", "GO", "NONE"});
  const RunResult run = RunBinary("-C '" + disk.path().string() + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("terminal"), std::string::npos);
}

}  // namespace
}  // namespace qvd
