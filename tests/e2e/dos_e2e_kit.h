// What the --dos end-to-end tests share beside the e2e kit: the disk whose program writes on
// A:, the run that leaves the menu with option 5, the kept folder and its
// files, a stand-in for dosbox.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd::dos_e2e {

// The start of the thank-you line the menu leaves on the screen.
constexpr const char* ThankYouStart = "Thank-you for making THE QUORVEL DISKERY";

// Opens A:\OUT.TXT for writing (creating it when it is not there), writes
// one 'X' at its end, closes it and exits with 0.
extern const std::string TouchCom;

// The disk's program: it first tries to mount the host folder `host` as D:
// and go there; refused, it stays on A: and TOUCH writes there.
std::vector<TestFile> ProgramDisk(const std::string& host = "/tmp");

void WriteFolder(const std::filesystem::path& root, const std::vector<TestFile>& files);

struct MenuRun {
  std::optional<int> status;
  std::string screen;
  std::string output;  // all the terminal was sent
  bool menu_shown = false;
};

// From the menu's bar on item 1, round to item 5 and Enter: leaves the menu
// (for DOSBox, with --dos).
void RunOptionFive(PtyTerminal& t);

// Runs qvdmenu --dos on `disk` and leaves the menu with option 5.
MenuRun LeaveWithOptionFive(const std::string& disk, const DiskFolder& home, Env env,
                            const std::vector<std::string>& unset);

// The one disk folder of kept drives under `data`.
std::filesystem::path KeptFolder(const std::string& data);

// The file `name` in the one disk folder under `data`, or empty while there
// is none.
std::string KeptFile(const std::string& data, const std::string& name);

// The process named `comm` working in `folder` (found by its host pid, as
// one in DOSBox's box has another inside it), or 0.
pid_t ProcessIn(const std::filesystem::path& folder, const std::string& comm);

// Whether the process `pid` (no child of ours) has ended within `timeout`
// milliseconds: waited for through a pidfd, which becomes readable when it
// ends. An already ended one counts as ended.
bool EndsWithin(pid_t pid, int timeout_ms);

// The process named `comm` working in the kept folder that holds the file
// `name` (under `data`), or 0 while there is none.
pid_t KeptProcess(const std::string& data, const std::string& name, const std::string& comm);

// What A:\OUT.TXT holds in a disk's kept drive A:.
std::string KeptOut(const std::filesystem::path& kept);

// The half-made copy under `data` (NAME-HASH.new-*), or empty.
std::string HalfMade(const std::string& data);

extern const Env Headless;
extern const std::vector<std::string> NoDisplay;

// A stand-in for dosbox: it writes its arguments and its folder, one a line,
// into the file $FAKE_DOSBOX_LOG, then runs `then` (by default: exits with 7).
// The tests name a file in its working folder, the disk's kept folder: in
// DOSBox's box nothing else is written.
constexpr const char* FakeLog = "fake-dosbox";
std::string FakeDosboxBin(const DiskFolder& temp, const std::string& then = "exit 7");

// The stand-in's folder `bin` first on PATH, a display, its log named and
// the kept drives under `data`.
Env FakeDosboxEnv(const std::string& bin, const std::string& data);

}  // namespace qvd::dos_e2e
