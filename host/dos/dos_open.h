// Running the program of a disk named by its path: the disk opened as the menu
// opens it (with the archive module loaded at the first archive), then run in
// DOSBox (dos_run.h) with this process's environment.
#pragma once

#include <string>

namespace qvd {

// Opens the disk at `disk_path` and runs its program; the exit status as
// RunDiskProgram answers it, or 66 (EX_NOINPUT) after one line when the disk
// cannot be opened any more.
int RunDiskProgramAt(const std::string& disk_path, const std::string& start_command);

}  // namespace qvd
