// A printer that stalls while the order form or the manual prints, and a key
// pressed meanwhile: no byte is dropped for the key; only the manual stops on
// it, after whole lines; a stall past the limit is a write error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "scripted_machine.h"
#include "shell/program.h"

namespace qvd {
namespace {

// The order form as the printer receives it: 56 lines, 1091 bytes.
std::string OrderFormBytes() {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD", {"a", "b", "c", "NONE", "GO", "NONE"});
  ScriptedMachine m(disk.path());
  Program p(m);
  m.Scan(ScanDown).Scan(ScanDown).Scan(ScanDown).Key(KeyEnter);
  RunUntilScriptEnds(p);
  return std::string(m.printer.begin(), m.printer.end());
}

TEST(PrinterStall, NoByteIsLostAndOnlyTheManualStopsOnTheKey) {
  const std::string form = OrderFormBytes();
  ASSERT_EQ(form.size(), 1091u);
  std::vector<std::string> manual_lines;
  for (int i = 1; i <= 9; ++i) manual_lines.push_back("Manual line " + std::to_string(i));
  std::string manual;  // each line: pitch byte 18, 13 characters, CR LF
  for (const std::string& line : manual_lines) manual += "\x12" + line + "\r\n";
  const std::string manual_end = "\r\n\x0C\r\n";
  constexpr std::size_t ManualLine = 16;

  struct Case {
    const char* name;
    bool order_form;  // else the manual
    std::size_t after_bytes;
    long stall_ms;
    std::optional<int> exit;
    std::string printed;
    std::string stdout_text;
    int menu_choice;  // where the bar is once the key has reached the menu
  };
  const Case cases[] = {
      {"form: stall, key, printer takes again", true, 691, 5000, std::nullopt, form, "", 5},
      {"form: a stall just under the limit", true, 691, 19990, std::nullopt, form, "", 5},
      {"form: the printer never takes again", true, 691, -1, 160, form.substr(0, 691),
       "Runtime error 160 at 0006:0001.\r\n", 4},
      {"manual: stall in line 3, key: lines 1 to 3 whole, then the end", false, 2 * ManualLine + 5,
       5000, std::nullopt, manual.substr(0, 3 * ManualLine) + manual_end, "", 4},
      {"manual: stall in the closing form feed", false, manual.size() + 3, 5000, std::nullopt,
       manual + manual_end, "", 4},
      {"manual: the printer never takes again", false, 2 * ManualLine + 5, -1, 160,
       manual.substr(0, 2 * ManualLine + 5), "Runtime error 160 at 0005:0004.\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskFolder disk;
    disk.WriteLines("DISKID.QVD", {"a", "b", "c", "NONE", "GO", "MANUAL.TXT"});
    disk.WriteLines("MANUAL.TXT", manual_lines);
    ScriptedMachine m(disk.path());
    Program p(m);
    m.printer_stall = PrinterStall{c.after_bytes, c.stall_ms, PcKey{0, ScanDown}};
    if (c.order_form) {
      m.Scan(ScanDown).Scan(ScanDown).Scan(ScanDown).Key(KeyEnter);
    } else {
      m.Scan(ScanDown).Scan(ScanDown).Key(KeyEnter).Key(KeyEnter);  // option 3, start printing
    }

    EXPECT_EQ(RunUntilScriptEnds(p), c.exit);

    EXPECT_EQ(std::string(m.printer.begin(), m.printer.end()), c.printed);
    EXPECT_EQ(m.stdout_text, c.stdout_text);
    EXPECT_EQ(p.shell.MenuChoice, c.menu_choice);
    if (c.exit) {
      EXPECT_GE(m.clock_ms, 20000);  // the stall limit on the virtual clock
      EXPECT_LT(m.clock_ms, 20200);
    }
  }
}

}  // namespace
}  // namespace qvd
