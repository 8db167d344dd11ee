// The command line of the real binary: help, version, usage errors, a disk
// that cannot be opened, and a standard input that is not a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

// Counts newlines, not pieces of text: "a\nb" gives 1, and a last line without its newline is not
// counted. A result of 1 for a message therefore also shows that its line was ended.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
  const ProgramRun help = RunProgram("--help");
  EXPECT_EQ(help.status, 0);
  // A find limited to position 0, so the usage line must open the text.
  EXPECT_EQ(help.out.rfind("Usage: qvdmenu [OPTION]... [DISK]", 0), 0u) << help.out;
  for (const char* word : {"-C DIR", "--printer=DEST", "ESC", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(RunProgram("-h").out, help.out);
  const ProgramRun version = RunProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qvdmenu ", 0), 0u);
  EXPECT_EQ(Lines(version.out), 1);
  EXPECT_EQ(RunProgram("-V").out, version.out);
}

TEST(CommandLine, HelpOrVersionThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails as if the disk were full. Output may sit in a buffer until
    // the program ends, so status 1 here needs the failure to be noticed even at the final flush.
    const int status = std::system(
        (std::string("'") + ProgramUnderTest() + "' " + option + " >/dev/full 2>/dev/null")
            .c_str());
    // WEXITSTATUS means something only for a process that exited by itself, so that is settled
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
  }
}

TEST(CommandLine, UsageErrorsGiveOneLineAndStatus64) {
  // Unknown options, options without their value, two disks without --check, -C given twice and a
  // level that is refused. The strings are not quoted, so the shell splits "a b" into two words.
  for (const std::string args :
       {"--bogus", "-C", "a b", "--printer", "-x", "-C a -C b", "--level=all --check"}) {
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, 64) << args;
    EXPECT_EQ(Lines(run.err), 1) << args << ": " << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << args;
  }
}

TEST(CommandLine, AnUnknownOptionIsNamedAsUnrecognized) {
  // The message names the option without its "=1".
  const ProgramRun run = RunProgram("--bogus=1");
  EXPECT_EQ(run.err, "qvdmenu: unrecognized option '--bogus' (try 'qvdmenu --help')\n");
}

// The words bash completion offers for the command line `line` (ending where
// the cursor is), in the folder `folder`, as an interactive bash with
// bash-completion and the program's completion file finds them.
std::string Completions(const std::filesystem::path& folder, const std::string& line) {
  // The script and its output lie in a folder apart from the one completed in, or they would turn
  // up among the names offered.
  DiskFolder scratch;
  // Sets by hand what bash sets before it calls a completion function. A line ending in a space
  // gets an empty last word: "qvdmenu -C " becomes qvdmenu, -C and "", with COMP_CWORD 2, so the
  // function is given "" as the current word and -C as the one before. The replies are sorted, so
  // their order does not depend on the function.
  std::ofstream(scratch.path() / "complete.sh")
      << "source /usr/share/bash-completion/bash_completion\n"
      << "source '" << QVD_COMPLETION_FILE << "'\n"
      << "cd '" << folder.string() << "'\n"
      << "COMP_LINE='" << line << "'; COMP_POINT=${#COMP_LINE}\n"
      << "read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
      << "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
      << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      << "_qvdmenu qvdmenu \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      << "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  const std::string out = (scratch.path() / "out").string();
  // The exit status is not looked at: bash's errors go into the same file as the words, so they
  // show up as a difference in the caller's comparison.
  std::system(
      ("bash '" + (scratch.path() / "complete.sh").string() + "' >'" + out + "' 2>&1").c_str());
  return ReadFileBytes(out);
}

// After -C come what DISK takes: folders, archives and disk images.
TEST(CommandLine, CompletionAfterDashCOffersWhatDiskTakes) {
  if (::access("/usr/share/bash-completion/bash_completion", R_OK) != 0) {
    GTEST_SKIP() << "no bash-completion here (Debian: bash-completion)";
  }
  DiskFolder folder;
  // Neither file is a real disk; being offered all the same, they show that completion goes by the
  // name, in upper or lower case.
  folder.Write("GAMES.ZIP", "PK");
  folder.Write("floppy.img", "");
  std::filesystem::create_directory(folder.path() / "disk");
  const std::string expected = "GAMES.ZIP\ndisk\nfloppy.img\n";
  EXPECT_EQ(Completions(folder.path(), "qvdmenu -C "), expected);
  EXPECT_EQ(Completions(folder.path(), "qvdmenu "), expected);
  EXPECT_EQ(Completions(folder.path(), "qvdmenu -C G"), "GAMES.ZIP\n");
}

TEST(CommandLine, CompletionOffersThePalettes) {
  if (::access("/usr/share/bash-completion/bash_completion", R_OK) != 0) {
    GTEST_SKIP() << "no bash-completion here (Debian: bash-completion)";
  }
  DiskFolder folder;
  EXPECT_EQ(Completions(folder.path(), "qvdmenu --palette "), "terminal\nvga\n");
  EXPECT_EQ(Completions(folder.path(), "qvdmenu --pal"), "--palette\n");
}

TEST(CommandLine, ADiskThatCannotBeOpenedGivesStatus66NamingIt) {
  DiskFolder scratch;
  scratch.Write("plain.txt", "not a folder");
  const std::string file = (scratch.path() / "plain.txt").string();
  // One path that does not exist and one that does but is a plain text file: both must end the
  // same way.
  for (const std::string& disk : {std::string("/no/such/folder"), file}) {
    // The disk as a plain word, as the value of -C and after "--", which ends the options: six
    // runs in all.
    for (const std::string& args : {"'" + disk + "'", "-C '" + disk + "'", "-- '" + disk + "'"}) {
      const ProgramRun run = RunProgram(args);
      EXPECT_EQ(run.status, 66) << args;
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find(disk), std::string::npos) << run.err;
    }
  }
}

TEST(CommandLine, NotATerminalGivesOneLineAndStatusOne) {
  DiskFolder disk;
  // A disk that can be opened, so the run gets past status 66 and it is the lack of a terminal
  // that stops it.
  disk.WriteLines("DISKID.QVD", {"a", "b", "c", "NONE", "GO", "NONE"});
  const ProgramRun run = RunProgram("-C '" + disk.path().string() + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("terminal"), std::string::npos);
}

}  // namespace
}  // namespace qvd
