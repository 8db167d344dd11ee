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

// Runs the program from the start-up to its end. The machine ends it with an
// exit code, so this returns only when a machine's Exit returns (never).
[[noreturn]] void RunProgram(Program& program);

}  // namespace qvd
