// What the drawing modules (screen, console, windows, viewer, printing) work
// on: the machine, and the state of the screen layer and the console.
#pragma once

#include "common/console_state.h"
#include "common/screen_state.h"
#include "pc/machine.h"

namespace qvd {

struct Display {
  explicit Display(Machine& m) : machine(m) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Machine& machine;
  ScreenState screen;
  ConsoleState console;
};

}  // namespace qvd
