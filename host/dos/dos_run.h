// Running a disk's program in DOSBox, after the menu has given the terminal
// back: the disk as drive A: (its kept copy), logged onto A:, the start
// command typed at the A> prompt. A collection browser runs a disk's program
// the same way and goes back to its list when this returns.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/exit_codes.h"
#include "host/collection/collection_item.h"
#include "host/dos/dos_drives.h"

namespace qvd {

// What of the host a run uses: the environment's values, null for unset.
struct DosHost {
  const char* path = nullptr;  // PATH, where dosbox is looked for
  const char* xdg_data_home = nullptr;
  const char* home = nullptr;
  const char* display = nullptr;
  const char* wayland_display = nullptr;
  const char* sdl_videodriver = nullptr;
  const char* xauthority = nullptr;
  const char* xdg_runtime_dir = nullptr;
  // --unconfined-dos: DOSBox runs without its box, as any program of the user's.
  bool unconfined = false;
  // Where a line for the user goes (without "qvdmenu: " and the line end).
  std::function<void(const std::string&)> say;
};

// The host as this process's environment gives it; lines go to standard error
// (names in them shown as the terminal can take them).
DosHost DosHostFromEnvironment(bool unconfined);

// The dosbox program on `path` (PATH's value), or nothing.
std::optional<std::string> FindDosbox(const char* path);

// The line said when there is no dosbox program.
constexpr const char* NoDosboxLine = "--dos needs DOSBox: install the package dosbox";
// The line said when there is no bwrap program to make DOSBox's box.
constexpr const char* NoBoxLine =
    "--dos runs DOSBox in a box without the network and the host's files, and needs "
    "bubblewrap for it: install the package bubblewrap, or run it unconfined with "
    "--unconfined-dos";

// Whether a --dos run can start: DOSBox is installed and, unless the run is
// unconfined, a box can be made for it. 0, or ExitDosUnavailable after one
// line that says why (asked before the terminal is taken).
int DosRunPossible(const DosHost& host);
// The line a collection's browser says as it gives the terminal to DOSBox.
constexpr const char* DosRunsLine = "its program runs in DOSBox; the list comes back when it ends";
// The line a disk's file view says as it gives the terminal to DOSBox.
constexpr const char* DosRunsFromFilesLine =
    "runs in DOSBox; the disk's files come back when it ends";

// Whether DOSBox has somewhere to show its window: an X or Wayland display,
// or SDL's dummy video driver (no window at all).
bool HasDisplay(const DosHost& host);

// Runs the disk's program: finds DOSBox and a display, makes, refreshes or
// finds the disk's kept drives and DOSBox's configuration beside them, then
// runs `dosbox -conf dosbox.conf -noconsole` in the disk's folder, in its box
// unless the run is unconfined, its output into the log there (SDL's video
// driver named after the display unless the user names one), and waits for
// it; an error DOSBox stops on is said, then where the kept copy is. Answers
// DOSBox's exit status (128 + the signal that ended it), or ExitDosUnavailable
// or ExitDosCantCreate after one line that says why. SIGTERM, SIGHUP, SIGINT
// and SIGQUIT sent to this process (not typed at the terminal) end DOSBox or
// stop the copy at once, are answered as 128 + the signal and left pending
// for the caller; Ctrl-C typed during the copy stops it too, answered as 130.
// Never touches the terminal. `chosen`, when given, is a program of the disk
// (its DOS path) that a disk's file view chose: typed after the
// configuration's own lines, as DOSBox's -c.
int RunDiskProgram(const DosDisk& disk, const std::string& start_command, const DosHost& host,
                   const std::string& chosen = {});

// The same for the disk at `disk_path`, opened again as the menu opened it
// (archives through `archive_module`), with this process's environment; 66
// (EX_NOINPUT) after one line when the disk cannot be opened any more.
int RunDiskProgramAt(const std::string& disk_path, const ArchiveModuleGetter& archive_module,
                     const std::string& start_command, bool unconfined,
                     const std::string& chosen = {});

// The same for a disk of a collection; a disk inside an archive of the
// collection is copied from there, and kept under its place in it.
int RunCollectionDiskProgram(const CollectionItem& item, const ArchiveModuleGetter& archive_module,
                             const std::string& start_command, bool unconfined,
                             const std::string& chosen = {});

// The program a disk's file view last ran from the disk whose kept copy
// goes by `kept_name` (the DISK as named, or a CollectionItem's KeptName),
// kept beside its kept copy as LASTRUN.TXT; empty when none was.
constexpr const char* LastRunFile = "LASTRUN.TXT";
std::string LastProgramRunAt(const std::string& kept_name);

}  // namespace qvd
