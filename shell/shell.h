// The menu shell: start-up, the disk description, the title and menu boxes,
// the menu bar, the option dialogs and the exit.
#pragma once

#include "shell/program.h"

namespace qvd {

void ReadDiskInfo(Program& p);
void MenuSelect(Program& p, int16_t& choice);
void ShowBar(Program& p, int item);
void HideBar(Program& p, int item);

// The menu on the machine's disk, from the start-up as RunProgram runs it,
// until its Exit is chosen: it returns with the menu's windows closed, for a
// caller that goes on (the collection browser). RunProgram is RunMenu, the
// thank-you line and the end.
void RunMenu(Program& p);
void SayThankYou(Program& p);

}  // namespace qvd
