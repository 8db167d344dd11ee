// Documentation printing: the printer status test and printing the manual.
#pragma once

#include <string_view>

#include "shell/program.h"

namespace qvd {

void PrintDocument(Program& p, int fore, int back, std::string_view name);

}  // namespace qvd
