// The command line of the real binary: help, version, usage errors, a disk
// that cannot be opened, and a standard input that is not a terminal.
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
  EXPECT_EQ(help.out.rfind("Usage: qvdmenu [OPTION]... [DISK]", 0), 0u) << help.out;
  for (const char* word : {"-C DIR", "--printer=DEST", "ESC", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(RunBinary("-h").out, help.out);
  const RunResult version = RunBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qvdmenu ", 0), 0u);
  EXPECT_EQ(Lines(version.out), 1);
  EXPECT_EQ(RunBinary("-V").out, version.out);
}

TEST(CommandLine, HelpOrVersionThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    const int status = std::system((std::string("'") + ProgramUnderTest() + "' " + option +
                                    " >/dev/full 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
  }
}

TEST(CommandLine, UsageErrorsGiveOneLineAndStatus64) {
  for (const std::string args : {"--bogus", "-C", "a b", "--printer", "-x"}) {
    const RunResult run = RunBinary(args);
    EXPECT_EQ(run.status, 64) << args;
    EXPECT_EQ(Lines(run.err), 1) << args << ": " << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << args;
  }
}

TEST(CommandLine, ADiskThatCannotBeOpenedGivesStatus66NamingIt) {
  DiskFolder scratch;
  scratch.Write("plain.txt", "not a folder");
  const std::string file = (scratch.path() / "plain.txt").string();
  for (const std::string& disk : {std::string("/no/such/folder"), file}) {
    for (const std::string& args : {"'" + disk + "'", "-C '" + disk + "'", "-- '" + disk + "'"}) {
      const RunResult run = RunBinary(args);
      EXPECT_EQ(run.status, 66) << args;
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find(disk), std::string::npos) << run.err;
    }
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
