// What the end-to-end tests share: the colours and lines of the pages they
// look at, where the bars stand, the menu started on a disk, and the exit
// status of a program run through the shell.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pty_terminal.h"

namespace qvd {

// The theme colours of the cells (TermCell::fg and bg).
constexpr int Black = 0;
constexpr int Grey = 7;
constexpr int White = 15;

constexpr const char* MenuPrompt = "Select Option using UP / Down Arrow Keys";
constexpr const char* ListPrompt = "Select a Disk using UP / Down Arrow Keys";
constexpr const char* ThankYou =
    "Thank-you for making THE QUORVEL DISKERY your choice in ShareWare !";
// The private mode of the terminal's alternate screen.
constexpr int AlternateScreen = 1049;

using Env = std::vector<std::pair<std::string, std::string>>;

// The cell the menu's bar lights on item 1..5 (the first of its row).
TermCell MenuItemCell(const PtyTerminal& t, int item);
// Whether the menu's bar is on item 1..5.
bool MenuBarOn(const PtyTerminal& t, int item);
// The row (0-based) the bar is on in a list box (the browser's, the file
// view's), or -1.
int ListBarRow(const PtyTerminal& t);

// "Line 1" to "Line `count`": a README whose rows say where the viewer is.
std::vector<std::string> ReadmeLines(int count);

// Waits for a quiet moment and expects that nothing came from the program
// since `before` bytes (BytesReceived): the keys sent were no keys to it.
void ExpectNothingDrawnSince(PtyTerminal& t, std::size_t before);

// Starts the program from "/" with `args` (`env` on top of the terminal's,
// `unset` removed), and waits for its menu: false when it does not come.
[[nodiscard]] bool StartToMenu(PtyTerminal& t, const std::vector<std::string>& args,
                               const Env& env = {}, const std::vector<std::string>& unset = {});
// The same on the disk named by -C.
[[nodiscard]] bool StartMenu(PtyTerminal& t, const std::filesystem::path& disk,
                             const Env& env = {});

// The exit status from std::system's answer; -1 when the program did not exit.
int ExitStatus(int system_status);

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args` (shell words) in the folder `cwd`, its
// standard input /dev/null: its exit status and what it wrote on its
// standard output and error.
ProgramRun RunProgram(const std::string& args, const std::string& cwd = ".");

}  // namespace qvd
