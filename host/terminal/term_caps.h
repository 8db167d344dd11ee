// The terminal's capabilities, read from its terminal description (terminfo)
// in one place: everything else asks this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvd {

// The capabilities used; an empty one is one the terminal lacks.
struct TermCaps {
  std::string cup, vpa, hpa, cuf, cub, cr, home, csr, ind, indn, ri, rin, el, ech, clear;
  std::string sgr0, bold, blink, rev, smul, setaf, setab, smacs, rmacs, civis, cnorm, bel;
  std::string u9;             // the device-attributes question
  bool bce = false;           // erased cells take the current background
  bool am = true;             // writing the last column wraps
  bool xenl = false;          // ... only at the next character
  bool hc = false;            // a hardcopy terminal
  bool line_drawing = false;  // the terminal has a line-drawing set (acsc)
  int colours = 0;            // colors; 0 when it gives none
  // The terminal ncurses has set up (newterm or setupterm).
  static TermCaps FromTerminfo();
};

// One key string of the description (kcuu1, kUP5, ...) with the code
// ncurses' key tree gives it (KEY_UP, ...). For a code beyond KEY_MAX, the
// description's own name for it, as keyname gives it (the first extended
// capability with these bytes), else empty.
struct TermKeyString {
  std::string bytes;
  int code = 0;
  std::string code_name;
};

// Every key string of the terminal ncurses has set up, standard and
// extended, in the description's order.
std::vector<TermKeyString> TermKeyStrings();

// A capability's text without the padding a description may ask for ($<5>,
// $<2*/>): the terminals of today need no delays.
std::string WithoutPadding(std::string text);

// A capability with its parameters, as terminfo spells it; empty for an
// empty capability.
std::string WithParams(const std::string& cap, int a, int b = 0);

// The same for a capability made only of text, %%, %i and parameters
// printed as they are (%p1%d, %p2%d): the cursor moves of the usual
// terminals, spelled without asking terminfo's interpreter. False (and
// `out` untouched) for any other capability.
bool WithPlainParams(std::string_view cap, int a, int b, std::string& out);

}  // namespace qvd
