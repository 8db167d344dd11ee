// The menu shell: start-up, the disk description, the title and menu boxes,
// the menu bar, the option dialogs and the exit.
#pragma once

#include "shell/program.h"

namespace qvd {

void ReadDiskInfo(Program& p);
void MenuSelect(Program& p, int16_t& choice);
void ShowBar(Program& p, int item);
void HideBar(Program& p, int item);

}  // namespace qvd
