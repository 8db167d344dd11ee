// What the end-to-end tests share.
#include "e2e_kit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "disk_folder.h"
#include "test_disks.h"

namespace qvd {

// Menu items stand two rows apart: item 1 is read at row 9, item 5 at row 17. `item` is not
// range-checked.
TermCell MenuItemCell(const PtyTerminal& t, int item) { return t.Cell(item * 2 + 7, 28); }

bool MenuBarOn(const PtyTerminal& t, int item) { return MenuItemCell(t, item).bg == Grey; }

int ListBarRow(const PtyTerminal& t) {
  // Only rows 5 to 19 are searched, and the topmost one grey in column 4 wins.
  for (int row = 5; row < 20; ++row) {
    if (t.Cell(row, 4).bg == Grey) return row;
  }
  return -1;
}

std::vector<std::string> ReadmeLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

void ExpectNothingDrawnSince(PtyTerminal& t, std::size_t before) {
  // Output still on its way must arrive before the count, or a late redraw would go unnoticed.
  t.WaitQuiet(Ms(150));
  EXPECT_EQ(t.BytesReceived(), before) << t.Output().substr(before);
}

bool StartToMenu(PtyTerminal& t, const std::vector<std::string>& args, const Env& env,
                 const std::vector<std::string>& unset) {
  t.Start(ProgramUnderTest(), args, "/", env, unset);
  return t.WaitForText(MenuPrompt);
}

bool StartMenu(PtyTerminal& t, const std::filesystem::path& disk, const Env& env) {
  return StartToMenu(t, {"-C", disk.string()}, env);
}

int ExitStatus(int system_status) {
  // An exit with 7 arrives as 1792 (7 * 256) on Linux and gives 7; a failed std::system (-1) also
  // gives -1.
  return WIFEXITED(system_status) ? WEXITSTATUS(system_status) : -1;
}

ProgramRun RunProgram(const std::string& args, const std::string& cwd) {
  DiskFolder scratch;
  const std::string out = scratch.Path("out");
  const std::string err = scratch.Path("err");
  // `args` stays unquoted so that the shell splits it into words. If cd fails, && skips the
  // program, and the status is cd's.
  const std::string command = "cd " + Quote(cwd) + " && " + Quote(ProgramUnderTest()) + " " + args +
                              " </dev/null >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(command.c_str());
  return ProgramRun{ExitStatus(status), ReadFileBytes(out), ReadFileBytes(err)};
}

}  // namespace qvd
