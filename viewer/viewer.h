// The README viewer: loads a text file into a list of lines and pages
// through it inside the open "README File" window.
#pragma once

#include <string_view>

#include "shell/program.h"

namespace qvd {

void ViewFile(Program& p, int fore, int back, std::string_view name);

}  // namespace qvd
