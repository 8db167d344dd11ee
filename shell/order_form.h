// Menu option 4: the blank mail-order form, printed straight from the menu.
#pragma once

#include "shell/program.h"

namespace qvd {

void PrintOrderForm(Program& p);

}  // namespace qvd
