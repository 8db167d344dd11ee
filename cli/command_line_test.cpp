// The command line as getopt_long reads it: options in short, long and
// abbreviated forms, the DISK operand, and the usage errors.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvd {
namespace {

using Action = CommandLine::Action;

// Each row is parsed on its own and checked for three results: the action, the disk and the
// printer. A row lists just the words after the program's name.
TEST(ParseCommandLine, OptionsAndTheDisk) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    // Filled alike by -C and by a bare operand, and empty when neither is given.
    std::string disk;
    std::string printer;
  };
  // The rows pair up spellings that must give one result: a value apart or attached (-p /dev/lp0,
  // -p/dev/lp0), and a long name whole or shortened (--printer, --pri). Help is the outcome when
  // --version stands before it. Behind "--" a word is an operand even when it looks like an
  // option, so "-- -C" names a disk called "-C" and does not ask for a folder.
  const Case cases[] = {
      {{}, Action::Run, "", ""},
      {{"-h"}, Action::Help, "", ""},
      {{"--help"}, Action::Help, "", ""},
      {{"--he"}, Action::Help, "", ""},
      {{"-V"}, Action::Version, "", ""},
      {{"--version"}, Action::Version, "", ""},
      {{"--v"}, Action::Version, "", ""},
      {{"--version", "--help"}, Action::Help, "", ""},
      {{"-p", "/dev/lp0"}, Action::Run, "", "/dev/lp0"},
      {{"-p/dev/lp0"}, Action::Run, "", "/dev/lp0"},
      {{"--printer", "pdf:out/"}, Action::Run, "", "pdf:out/"},
      {{"--printer=cups:Q"}, Action::Run, "", "cups:Q"},
      {{"--pri=cups"}, Action::Run, "", "cups"},
      {{"-C", "disk"}, Action::Run, "disk", ""},
      {{"-Cdisk", "-p", "x"}, Action::Run, "disk", "x"},
      {{"disk"}, Action::Run, "disk", ""},
      {{"disk", "-p", "x"}, Action::Run, "disk", "x"},  // options after the operand
      {{"--", "--help"}, Action::Run, "--help", ""},
      {{"--", "-C"}, Action::Run, "-C", ""},
  };
  for (const Case& c : cases) {
    // getopt_long takes the first word for the program's name and starts reading at the second, so
    // without this word a row's first option would be skipped.
    std::vector<std::string> args = {"qvdmenu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(args);
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    // The parser's own error is added to the message, so a row wrongly refused tells the reason as
    // well as the words that were parsed.
    EXPECT_EQ(line.action, c.action) << shown << line.error;
    EXPECT_EQ(line.disk, c.disk) << shown;
    EXPECT_EQ(line.printer, c.printer) << shown;
  }
}

// The wording is compared whole, so changing a message in the parser means changing its row here.
TEST(ParseCommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Where a row could be faulted twice, it fixes which fault is told: with -C a, b and c the first
  // surplus folder, 'b', is named. A missing value and an empty one differ: "--printer" lacks its
  // value, while "--printer=" has one of no length and gets another message. A shortened name is
  // reported in full, as --he=1 is under '--help'. The --jobs rows stand just outside the range at
  // 0 and 1025, then try a number too big for 32 bits and one with a letter behind it.
  const Case cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus'"},
      {{"--helpx"}, "unrecognized option '--helpx'"},
      {{"--help=1"}, "option '--help' doesn't allow an argument"},
      {{"--he=1"}, "option '--help' doesn't allow an argument"},
      {{"--version="}, "option '--version' doesn't allow an argument"},
      {{"--check=yes"}, "option '--check' doesn't allow an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-C"}, "option -C needs a value"},
      {{"-p"}, "option -p needs a value"},
      {{"--printer"}, "option --printer needs a value"},
      {{"--pr"}, "option --printer needs a value"},
      {{"--printer="}, "--printer needs a destination"},
      {{"-C", ""}, "-C needs a folder"},
      {{"a", "b"}, "one DISK at most, not also 'b'"},
      {{""}, "DISK is empty"},
      {{"-C", "a", "b"}, "-C DIR and DISK both name the disk; give one of them"},
      {{"-C", "a", "-C", "b"}, "one -C DIR at most, not also 'b'"},
      {{"-C", "a", "-C", "b", "-C", "c"}, "one -C DIR at most, not also 'b'"},
      {{"--dos", "-C", "a", "-C", "b"}, "one -C DIR at most, not also 'b'"},
      {{"--list", "-C", "a", "-C", "b"}, "--list takes one COLLECTION, not also 'b'"},
      {{"--level=note", "a"}, "--level goes with --check"},
      {{"--check", "--level=info"}, "--level takes error, warning or note, not 'info'"},
      {{"--check", "--level"}, "option --level needs a value"},
      {{"--format=json"}, "--format goes with --check or --list"},
      {{"--list"}, "--list needs a COLLECTION"},
      {{"--list", "a", "b"}, "--list takes one COLLECTION, not also 'b'"},
      {{"--list", "-C", "a", "b"}, "--list takes one COLLECTION, not also 'b'"},
      {{"--list", ""}, "COLLECTION is empty"},
      {{"--list", "--check", "a"}, "--check and --list do not go together"},
      {{"--list", "-p", "x", "a"}, "--printer has no use with --list"},
      {{"--list", "--dos", "a"}, "--dos has no use with --list"},
      {{"--jobs=2", "a"}, "--jobs goes with --check"},
      {{"--check", "--jobs", "0"}, "--jobs takes a number from 1 to 1024, not '0'"},
      {{"--check", "--jobs=1025"}, "--jobs takes a number from 1 to 1024, not '1025'"},
      {{"--check", "--jobs=99999999999"},
       "--jobs takes a number from 1 to 1024, not '99999999999'"},
      {{"--check", "--jobs=2x"}, "--jobs takes a number from 1 to 1024, not '2x'"},
      {{"--check", "--jobs"}, "option --jobs needs a value"},
      {{"--check", "--format", "xml"}, "--format takes text or json, not 'xml'"},
      {{"--check", "--format"}, "option --format needs a value"},
      {{"--check", "-p", "x"}, "--printer has no use with --check"},
      {{"--check", "--dos"}, "--dos has no use with --check"},
      {{"--dos=yes"}, "option '--dos' doesn't allow an argument"},
      {{"--check", "a", ""}, "DISK is empty"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"qvdmenu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(args);
    // The expected error labels the row here, since the action alone would not tell which row
    // failed.
    EXPECT_EQ(line.action, Action::UsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(ParseCommandLine, ListTakesOneCollectionAndCheckItsJobs) {
  CommandLine line = ParseCommandLine({"qvdmenu", "--list", "--format=json", "CD.ISO"});
  EXPECT_EQ(line.action, Action::List);
  EXPECT_EQ(line.disk, "CD.ISO");
  EXPECT_TRUE(line.json);
  // "--li" is as short as this name can get: "--l" would fit --level too. The folder given with -C
  // serves as the collection, just as an operand does.
  line = ParseCommandLine({"qvdmenu", "--li", "-C", "shelf"});
  EXPECT_EQ(line.action, Action::List);
  EXPECT_EQ(line.disk, "shelf");
  EXPECT_FALSE(line.json);
  line = ParseCommandLine({"qvdmenu", "--check", "--jobs", "3", "shelf"});
  EXPECT_EQ(line.action, Action::Check);
  EXPECT_EQ(line.jobs, 3);
  // 0 stands for no --jobs given. It cannot be mistaken for a user's choice, because "--jobs 0" is
  // refused as a usage error.
  EXPECT_EQ(ParseCommandLine({"qvdmenu", "--check", "shelf"}).jobs, 0);
}

// Two options that begin alike make their common beginning ambiguous.
TEST(ParseCommandLine, AnAbbreviationOfTwoOptionsIsAmbiguous) {
  // The names are handed in directly, so the test does not depend on which options the program
  // has. "check" and "help" do not begin with "p" and must stay out of the possibilities, which
  // follow the order of this list.
  const std::vector<std::string_view> names = {"check", "palette", "printer", "help"};
  EXPECT_EQ(UnknownLongOption("p", names),
            "option '--p' is ambiguous; possibilities: '--palette' '--printer'");
  EXPECT_EQ(UnknownLongOption("pr", {"printer", "prompt"}),
            "option '--pr' is ambiguous; possibilities: '--printer' '--prompt'");
  // "pa" shares its first letter with "printer" but is not a beginning of it, so there is no
  // candidate to offer.
  EXPECT_EQ(UnknownLongOption("pa", {"printer"}), "unrecognized option '--pa'");
}

TEST(ParseCommandLine, CheckTakesEveryDisk) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> disks;
    bool json;
  };
  // No disk at all is accepted with --check, and leaves the list empty. Disks keep the order of
  // the command line, whether they come from -C or as operands and whether they stand before or
  // after --check. A second -C, an error when a menu is to be run, adds another disk here.
  const Case cases[] = {
      {{"--check"}, {}, false},
      {{"--check", "a", "b", "c"}, {"a", "b", "c"}, false},
      {{"a", "--check", "--format", "json", "b"}, {"a", "b"}, true},
      {{"--check", "--format=text", "-C", "x", "y"}, {"x", "y"}, false},
      {{"--check", "-C", "x", "-C", "y"}, {"x", "y"}, false},
      {{"--ch", "--fo=json", "--", "-a"}, {"-a"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"qvdmenu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, Action::Check) << line.error;
    EXPECT_EQ(line.disks, c.disks);
    EXPECT_EQ(line.json, c.json);
  }
  // Help is the action even when --check came first.
  EXPECT_EQ(ParseCommandLine({"qvdmenu", "--check", "--help"}).action, Action::Help);
  // An empty level means that --level was not given; the parser leaves the choice of a default to
  // its caller.
  EXPECT_EQ(ParseCommandLine({"qvdmenu", "--check", "x"}).level, "");
  EXPECT_EQ(ParseCommandLine({"qvdmenu", "--check", "--lev=warning", "x"}).level, "warning");
}

TEST(ParseCommandLine, DosAsksForTheProgramAfterTheMenu) {
  // The first list spells out its type because the loop cannot deduce an element type from bare
  // braces; the other two are then converted to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"qvdmenu", "--dos", "disk"},
                                               {"qvdmenu", "disk", "--do"},
                                               {"qvdmenu", "--dos", "-C", "disk", "-p", "x"}}) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, Action::Run) << line.error;
    EXPECT_TRUE(line.dos);
    EXPECT_FALSE(line.dos_unconfined);
    EXPECT_EQ(line.disk, "disk");
  }
  EXPECT_FALSE(ParseCommandLine({"qvdmenu", "disk"}).dos);
  // Outside DOSBox's box only when asked for by its own option.
  const CommandLine unconfined = ParseCommandLine({"qvdmenu", "--unconfined-dos", "disk"});
  // The unconfined option sets both flags, so code that looks at dos alone still sees that a DOS
  // run was asked for.
  EXPECT_TRUE(unconfined.dos && unconfined.dos_unconfined) << unconfined.error;
  // The message speaks of --dos although --unconfined-dos was typed: both spellings share one
  // refusal.
  EXPECT_EQ(ParseCommandLine({"qvdmenu", "--check", "--unconfined-dos"}).error,
            "--dos has no use with --check");
}

TEST(UsageText, NamesEveryOptionAndExitCode) {
  const std::string text = UsageText();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this line.
  EXPECT_EQ(text.rfind("Usage: qvdmenu [OPTION]... [DISK]\n", 0), 0u);
  // A leading line break in a word ties it to the start of a line, so "\n  1 " is not satisfied by
  // a 1 somewhere in a sentence. Words with a break inside also fix where the text wraps and how
  // far the next line is indented.
  for (const char* word : {"-C DIR",
                           "-p, --printer=DEST",
                           "-h, --help",
                           "-V, --version",
                           "\n  0 ",
                           "\n  1 ",
                           "\n  64 ",
                           "\n  66 ",
                           "\n  N ",
                           "129, 130, 131, 143",
                           "resize -s 25 80",
                           "80 x 24",
                           "--check",
                           "--format=FMT",
                           "--list",
                           "--jobs=N",
                           "--level=LEVEL",
                           "COLLECTION",
                           "(up to\n                   20 presses)",
                           "at once, with no prompt",
                           "End beeps at the\n                   bottom only",
                           "--dos",
                           "\n  --dos, after option 5"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  // The condition stores each line break in end, which the step then uses to move past it. Text
  // behind the last line break would not be measured.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    // The length leaves out the line break: 79 characters pass and 80 fail.
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
  }
}

}  // namespace
}  // namespace qvd

namespace qvd {
namespace {

TEST(ParseCommandLine, PaletteIsVgaUnlessTheTerminalsIsAsked) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    // True only for the terminal's own palette; VGA, chosen or by default, is false.
    bool theme;
    std::string error;
  };
  // "--pa" is enough to mean --palette, where "--p" would fit --printer as well. The refused rows
  // expect the flag to stay false.
  const Case cases[] = {
      {{}, Action::Run, false, ""},
      {{"--palette", "vga"}, Action::Run, false, ""},
      {{"--palette=terminal"}, Action::Run, true, ""},
      {{"--pa=terminal", "disk"}, Action::Run, true, ""},
      {{"--palette=16"}, Action::UsageError, false, "--palette takes terminal or vga, not '16'"},
      {{"--palette"}, Action::UsageError, false, "option --palette needs a value"},
      {{"--check", "--palette=vga"},
       Action::UsageError,
       false,
       "--palette has no use with --check"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"qvdmenu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, c.action) << line.error;
    EXPECT_EQ(line.theme_palette, c.theme);
    // Compared for the accepted rows too, which must leave the error empty.
    EXPECT_EQ(line.error, c.error);
  }
}

}  // namespace
}  // namespace qvd
