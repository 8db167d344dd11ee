// The order form on the scripted machine: the printed lines and the dialogs.
#include "shell/order_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_folder.h"
#include "expected_output.h"
#include "page_picture.h"
#include "scripted_machine.h"

namespace qvd {
namespace {

// The form as printed: its lines, CR LF after each (tests/expected/order_form.prn).
std::vector<std::string> OrderFormLines() {
  // The text is cut at each CR LF, and the search goes on two bytes later to pass both characters.
  // Anything after the last CR LF would be left out of the result.
  const std::string printed = ReadExpected("order_form.prn");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = printed.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(printed.substr(at, end - at));
  }
  return lines;
}

// A program on a disk with a description file, stopped where its key script
// runs out (the menu waiting for the next key).
struct MenuRun {
  // The order of these members matters: the machine is built from the disk's path and the program
  // from the machine, and they are destroyed in reverse.
  DiskFolder disk;
  ScriptedMachine m{disk.path()};
  Program p{m};

  MenuRun() {
    // The six lines are in the order ReadDiskInfo reads them: three headings, the README name, the
    // start command and the manual's name.
    disk.WriteLines("DISKID.QVD",
                    {"Heading one", "Heading two", "Heading three", "NONE", "GO", "MANUAL.TXT"});
  }
  // The qualified name is needed because this member hides the free function of the same name.
  std::optional<int> RunUntilScriptEnds() { return qvd::RunUntilScriptEnds(p); }
  // The menu starts on option 1, so three presses bring the bar to 4. Enter is left to the test,
  // which lets a second run stop at the same place without printing.
  void ToOrderForm() { m.Scan(ScanDown).Scan(ScanDown).Scan(ScanDown); }
  std::string Page() {
    // 80 x 25 cells of two bytes, character and attribute, make 4000.
    const uint8_t* page = m.ShownPage();
    return std::string(page, page + 4000);
  }
};

TEST(OrderForm, TheFormLinesWithTheirTrailingSpaces) {
  // Lengths of the lines whose trailing spaces are easy to lose.
  const std::vector<std::pair<int, std::size_t>> lengths = {
      {1, 30},  {2, 30},  {6, 66},  {8, 66},  {10, 66}, {13, 49}, {14, 51},
      {36, 51}, {38, 49}, {40, 49}, {42, 49}, {45, 49}, {48, 60}, {49, 52},
      {50, 55}, {52, 41}, {54, 30}, {55, 52}, {56, 21}};
  const std::vector<std::string> form = OrderFormLines();
  ASSERT_EQ(form.size(), 56u);
  for (auto [line, length] : lengths) EXPECT_EQ(form[line - 1].size(), length) << line;
}

TEST(OrderForm, PrintsFiftySixLinesAndLeavesTheMenuAsItWas) {
  MenuRun before;
  // The comparison run stops with the bar on option 4, so the pages can be equal in both
  // characters and attributes.
  before.ToOrderForm();
  before.RunUntilScriptEnds();
  MenuRun run;
  run.ToOrderForm();
  run.m.Key(KeyEnter);

  EXPECT_EQ(run.RunUntilScriptEnds(), std::nullopt);

  const std::string printed(run.m.printer.begin(), run.m.printer.end());
  EXPECT_EQ(printed, ExpectedOutput("order_form.prn", printed));
  std::size_t line_ends = 0;
  for (std::size_t at = printed.find("\r\n"); at != std::string::npos;
       at = printed.find("\r\n", at + 2)) {
    ++line_ends;
  }
  EXPECT_EQ(line_ends, 56u);
  for (char ch : printed) {
    // The cast keeps bytes from 128 up from turning negative and passing for control characters.
    const bool control = static_cast<uint8_t>(ch) < 32 && ch != '\r' && ch != '\n';
    EXPECT_FALSE(control) << static_cast<int>(ch);
  }
  // The printer is asked once, before the first line, and not again for each line.
  EXPECT_EQ(run.m.printer_status_ports, std::vector<uint16_t>{0});
  EXPECT_EQ(run.Page(), before.Page());
  EXPECT_EQ(run.m.beeps, 0);
}

TEST(OrderForm, NotReadyFlashesTheWarningOnTheBottomRow) {
  MenuRun before;
  before.ToOrderForm();
  before.RunUntilScriptEnds();
  MenuRun run;
  run.m.printer_status = 0xB8;
  run.ToOrderForm();
  run.m.Key(KeyEnter);
  std::string shown, shown_attrs;
  // Starting at -1 makes the test fail if the pause never happens.
  int beeps_shown = -1;
  // The warning is on the page only during the pause and is blanked afterwards, so it has to be
  // captured from inside it.
  run.m.on_pause = [&](int) {
    shown = PageText(run.m.ShownPage(), 25, 25);
    shown_attrs = PageAttrs(run.m.ShownPage(), 25, 25);
    beeps_shown = run.m.beeps;
  };

  EXPECT_EQ(run.RunUntilScriptEnds(), std::nullopt);

  // The warning is 27 characters long and starts at column 28, so 27 untouched cells come before
  // it.
  const std::string warning_attrs = std::string(27, '.') + std::string(27, 'w') + "\n";
  EXPECT_EQ(shown, std::string(27, ' ') + "Please Check Your Printer !\n");
  EXPECT_EQ(shown_attrs, warning_attrs);
  EXPECT_EQ(beeps_shown, 1);
  EXPECT_EQ(run.m.pauses, std::vector<int>{1200});
  EXPECT_EQ(PageText(run.m.ShownPage(), 25, 25), "\n");
  // Only the characters were blanked; the attributes are still those of the warning.
  EXPECT_EQ(PageAttrs(run.m.ShownPage(), 25, 25), warning_attrs);
  EXPECT_EQ(PageText(run.m.ShownPage(), 1, 24), PageText(before.m.ShownPage(), 1, 24));
  EXPECT_EQ(run.m.beeps, 1);
  EXPECT_TRUE(run.m.printer.empty());
}

TEST(OrderForm, WriteFailureStopsWithTheRuntimeError) {
  MenuRun run;
  // The status is left ready, so the form gets past the readiness check and fails at a write, with
  // the error number as the exit code.
  run.m.printer_write_error = 160;
  run.ToOrderForm();
  run.m.Key(KeyEnter);

  EXPECT_EQ(run.RunUntilScriptEnds(), 160);

  EXPECT_EQ(run.m.stdout_text.rfind("Runtime error 160 at ", 0), 0u) << run.m.stdout_text;
}

}  // namespace
}  // namespace qvd
