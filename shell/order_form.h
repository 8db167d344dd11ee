// Menu option 4: the blank mail-order form, printed straight from the menu.
#pragma once

#include "shell/program.h"

namespace qvd {

// Prints the 56-line form, or flashes a printer warning on row 25 when the
// printer is not ready.
void PrintOrderForm(Program& p);

}  // namespace qvd
