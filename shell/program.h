// One running program: the machine it runs on and the state of every
// subsystem. Nothing is global, so tests can run many programs in a process.
#pragma once

#include "common/display.h"
#include "printing/printing_state.h"
#include "shell/shell_state.h"
#include "viewer/viewer_state.h"
#include "windows/window_state.h"

namespace qvd {

// The machine and the drawing state are the program's Display, which the
// lower modules take; the rest is the state of one module each.
struct Program : Display {
  explicit Program(Machine& m) : Display(m) {}

  WindowState windows;
  ViewerState viewer;
  PrintingState printing;
  ShellState shell;
};

// Runs the program from the start-up to its end, which the machine's Exit
// makes: it unwinds to the caller with ProgramEnded and the exit code.
[[noreturn]] void RunProgram(Program& program);

}  // namespace qvd
