// The real binary under a real job-control shell and at the terminal's
// edges: Ctrl-Z and fg in an interactive bash, Ctrl-S as a key, a terminal
// that stops reading, and LINES/COLUMNS that lie about the size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.WriteLines("DISKID.QVD", {"Heading One Games", "The Best Shareware", "Volume 3",
                                   "README.TXT", "GO", "MANUAL.DOC"});
    std::vector<std::string> readme;
    for (int i = 1; i <= 60; ++i) readme.push_back("  README line " + std::to_string(i));
    disk.WriteLines("README.TXT", readme);
    disk.WriteLines("MANUAL.DOC", {"The manual"});
  }
  // An interactive bash with job control in the pty, running the menu.
  void StartShellAndMenu(PtyTerminal& t, const std::string& printer = "") {
    ASSERT_TRUE(t.Start("bash", {"--norc", "--noprofile", "-i"}, disk.path(),
                        {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}}));
    ASSERT_TRUE(t.WaitForText("$ ")) << t.ScreenText();
    const std::string command =
        Quote(ProgramUnderTest()) + " -C " + Quote(disk.path().string()) + " -p " +
        Quote(printer.empty() ? (disk.path() / "printed").string() : printer);
    t.Bytes(command + "\r");
    ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
  }
  // Ctrl-Z: the shell's prompt on the primary screen, the cursor shown, the
  // modes off before the shell says the job stopped.
  void Suspend(PtyTerminal& t) {
    const std::size_t from = t.Output().size();
    t.Bytes("\x1a");
    ASSERT_TRUE(t.WaitForText("Stopped")) << t.ScreenText();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    const std::string after = t.Output().substr(from);
    const std::size_t stopped = after.find("Stopped");
    for (const char* off : {"\033[?2004l", "\033[?1007l", "\033[?25h"}) {
      EXPECT_LT(after.find(off), stopped) << off;
    }
  }
  // fg, then the whole page as it was, at once.
  void Resume(PtyTerminal& t, const std::vector<TermCell>& page) {
    t.Bytes("fg\r");
    ASSERT_TRUE(t.WaitUntil([&] { return t.Snapshot() == page; })) << t.ScreenText();
    EXPECT_TRUE(t.AltScreen());
  }
  void EndShell(PtyTerminal& t) {
    t.Bytes("\x03");  // Ctrl-C ends the menu
    ASSERT_TRUE(t.WaitUntil([&] {
      return !t.AltScreen() && t.RowText(t.CursorPos().row).starts_with("$ ");
    })) << t.ScreenText();
    t.Bytes("exit\r");
    EXPECT_TRUE(t.WaitForExit().has_value()) << t.ScreenText();
  }

  DiskFolder disk;
};

TEST_F(JobControl, CtrlZGivesTheShellItsTerminalAndFgRedrawsTheMenuWithItsModes) {
  PtyTerminal t;
  StartShellAndMenu(t);
  const std::vector<TermCell> menu = t.Snapshot();
  Suspend(t);
  Resume(t, menu);
  // Bracketed paste is on again: a pasted Down Down Enter runs nothing.
  t.PasteKeys({VTERM_KEY_DOWN, VTERM_KEY_DOWN, VTERM_KEY_ENTER});
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 2); })) << t.ScreenText();
  EXPECT_FALSE(MenuBarOn(t, 3));
  EXPECT_FALSE(t.ScreenHas("Please Load"));
  EndShell(t);
}

// The viewer, a dialog, and a README that is still loading: each is drawn
// whole again at once.
TEST_F(JobControl, FgRedrawsTheViewerTheDialogAndALoadAtOnce) {
  struct Case {
    const char* what;
    std::vector<VTermKey> keys;
    const char* shown;
  };
  const Case cases[] = {
      {"viewer", {VTERM_KEY_ENTER}, "README line 21"},
      {"print dialog", {VTERM_KEY_DOWN, VTERM_KEY_DOWN, VTERM_KEY_ENTER}, "Please Load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyTerminal t;
    StartShellAndMenu(t);
    for (const VTermKey key : c.keys) t.Key(key);
    ASSERT_TRUE(t.WaitForText(c.shown)) << t.ScreenText();
    const std::vector<TermCell> page = t.Snapshot();
    Suspend(t);
    Resume(t, page);
    t.Key(VTERM_KEY_ESCAPE);  // the keys still work
    ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, c.keys.size() == 1 ? 1 : 3); }))
        << t.ScreenText();
    EndShell(t);
  }
}

TEST_F(JobControl, FgDuringALongReadmeLoadRedrawsAtOnce) {
  disk.Write("README.TXT", "");
  fs::resize_file(disk.path() / "README.TXT", std::uintmax_t{1} << 40);  // minutes of holes
  PtyTerminal t;
  StartShellAndMenu(t);
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText("Loading:")) << t.ScreenText();
  Suspend(t);
  t.Bytes("clear\r");
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Stopped"); })) << t.ScreenText();
  t.Bytes("fg\r");
  ASSERT_TRUE(t.WaitUntil([&] {
    return t.ScreenHas("╡ README File ╞") && t.ScreenHas("Loading:");
  })) << t.ScreenText();
  t.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenHas(MenuPrompt) && !t.ScreenHas("Loading:"); }))
      << t.ScreenText();
  EndShell(t);
}

// A print that waits for its printer (a pipe nobody reads) is stopped and
// drawn again like any other page.
TEST_F(JobControl, FgRedrawsAStalledPrintAtOnce) {
  std::string manual;
  for (int i = 0; i < 3000; ++i) manual += std::string(70, 'm') + "\r\n";
  disk.Write("MANUAL.DOC", manual);
  const fs::path pipe = disk.path() / "lpt1";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyTerminal t;
  StartShellAndMenu(t, pipe.string());
  for (const VTermKey key : {VTERM_KEY_DOWN, VTERM_KEY_DOWN, VTERM_KEY_ENTER}) t.Key(key);
  ASSERT_TRUE(t.WaitForText("Touch <ENTER> To START Printing")) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  int queued = 0;
  ASSERT_TRUE(t.WaitUntil(
      [&] { return ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity - 512; }));
  const std::vector<TermCell> page = t.Snapshot();
  Suspend(t);
  Resume(t, page);
  close(reader);  // the printer gone: the print ends
  EndShell(t);
}

// Ctrl-S is a key like any other: it stops no output, and flow control is
// the terminal's again after the program.
TEST_F(JobControl, CtrlSIsAKeyAndFlowControlComesBackAtExit) {
  PtyTerminal t;
  ASSERT_TRUE(StartMenu(t, disk.path())) << t.ScreenText();
  ASSERT_TRUE(t.Settings().has_value());
  EXPECT_EQ(t.Settings()->c_iflag & IXON, 0u);
  t.Bytes("\x13");  // Ctrl-S
  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 2); })) << t.ScreenText();
  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(143));
  ASSERT_TRUE(t.Settings().has_value());
  EXPECT_NE(t.Settings()->c_iflag & IXON, 0u);
}

// Whether the process waits to write: blocked in write(2), or in a poll(2)
// whose first descriptor waits for room to write.
bool WaitingToWrite(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long nr = -1;
  std::string fds;
  if (!(file >> nr)) return false;
  if (nr == SYS_write) return true;
  if (nr != SYS_poll || !(file >> fds)) return false;
  pollfd first{};
  iovec local{&first, sizeof first};
  iovec remote{reinterpret_cast<void*>(std::stoul(fds, nullptr, 16)), sizeof first};
  return process_vm_readv(pid, &local, 1, &remote, 1, 0) == sizeof first && first.events == POLLOUT;
}

// A terminal that stops reading: the program's writes wait, but an ending
// signal still ends it at once, with its exit status.
TEST_F(JobControl, AnEndingSignalEndsTheProgramWhileTheTerminalReadsNothing) {
  for (const auto& [sig, status] :
       {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE(sig);
    PtyTerminal t;
    t.SilenceAnswers();  // or the program would hold its pages for the answers
    ASSERT_TRUE(StartMenu(t, disk.path())) << t.ScreenText();
    t.Bytes("\r");
    ASSERT_TRUE(t.WaitForText("README line 1")) << t.ScreenText();
    // From here on nothing is read: page after page, each key once the last
    // was drawn, until the terminal's buffer is full and the program waits.
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
      const long writes = t.WriteCalls();
      t.Bytes(i % 2 ? "\033[5~" : "\033[6~");
      const auto deadline = Clock::now() + Ms(5000);
      while (!(waiting = WaitingToWrite(t.Pid())) && t.WriteCalls() == writes &&
             Clock::now() < deadline) {
        poll(nullptr, 0, 1);
      }
    }
    ASSERT_TRUE(waiting);
    t.Signal(sig);
    EXPECT_EQ(t.WaitForExitUnread(Ms(3000)), std::optional<int>(status));
    // The output that did not fit is lost, but the terminal's settings are
    // the shell's again.
    ASSERT_TRUE(t.Settings().has_value());
    EXPECT_NE(t.Settings()->c_lflag & ICANON, 0u);
    EXPECT_NE(t.Settings()->c_lflag & ECHO, 0u);
    EXPECT_NE(t.Settings()->c_iflag & IXON, 0u);
  }
}

// LINES and COLUMNS are no match for the terminal's real size.
TEST_F(JobControl, LinesAndColumnsInTheEnvironmentDoNotBeatTheRealSize) {
  PtyTerminal t;
  ASSERT_TRUE(
      StartToMenu(t, {"-C", disk.path().string()}, {{"LINES", "1000"}, {"COLUMNS", "1000"}}))
      << t.ScreenText();
  EXPECT_TRUE(t.ScreenHas("QUORVEL DISKERY Menu"));
  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(143));
  EXPECT_EQ(t.Output().find("\033[1;1000r"), std::string::npos);
  EXPECT_NE(t.Output().find("\033[1;25r"), std::string::npos);
  EXPECT_EQ(t.Output().find(";1000H"), std::string::npos);
}

}  // namespace
}  // namespace qvd
