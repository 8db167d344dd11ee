// One running program: the machine it runs on and the state of every
// subsystem. Nothing is global, so tests can run many programs in a process.
#pragma once

#include "console/console_state.h"
#include "pc/machine.h"
#include "printing/printing_state.h"
#include "screen/screen_state.h"
#include "shell/shell_state.h"
#include "viewer/viewer_state.h"
#include "windows/window_state.h"

namespace qvd {

struct Program {
  explicit Program(Machine& m) : machine(m) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Machine& machine;
  ScreenState screen;
  ConsoleState console;
  WindowState windows;
  ViewerState viewer;
  PrintingState printing;
  ShellState shell;
};

// Runs the program from the start-up to its end. The machine ends it with an
// exit code, so this returns only when a machine's Exit returns (never).
[[noreturn]] void RunProgram(Program& program);

}  // namespace qvd
