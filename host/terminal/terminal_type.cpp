/*
 * Answers by a trial load of TERM's terminfo entry.
 */
#include "host/terminal/terminal_type.h"

#include <unistd.h>

#include <curses.h>
#include <term.h>

namespace qvd {

bool TerminalTypeKnown() {
  int error = 0;
  // Without &error, setupterm would exit the program on failure.
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace qvd
