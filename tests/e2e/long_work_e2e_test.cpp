// The real binary in the middle of long work (a huge README loading, a print
// into a pipe nobody reads): a closed terminal or an ending signal ends it
// there, as at any wait, and no process is left behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// Waits until `done` holds, looking now and then; false after `timeout`.
bool Eventually(const std::function<bool()>& done, Ms timeout = Ms(5000)) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    poll(nullptr, 0, 2);
  }
  return true;
}

// Whether the process has `file` open.
bool HasOpen(pid_t pid, const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec) == file) return true;
  }
  return false;
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

class LongWork : public ::testing::Test {
 protected:
  // A disk whose README is one line of a terabyte of holes: reading it
  // takes minutes, in little memory.
  void SetUp() override {
    disk.WriteLines("DISKID.QVD", {"Heading", "Two", "Three", "README.TXT", "GO", "MANUAL.TXT"});
    disk.Write("README.TXT", "");
    fs::resize_file(Readme(), std::uintmax_t{1} << 40);
  }
  fs::path Readme() const { return disk.path() / "README.TXT"; }
  // Starts the menu and option 1; returns once the README is being read.
  void StartLoading() {
    ASSERT_TRUE(StartMenu(term, disk.path())) << term.ScreenText();
    term.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(Eventually([&] { return HasOpen(term.Pid(), Readme()); }));
  }

  DiskFolder disk;
  PtyTerminal term;
};

TEST_F(LongWork, ClosedTerminalEndsAReadmeLoad) {
  StartLoading();
  const pid_t pid = term.Pid();
  EXPECT_EQ(term.HangUp(), std::optional<int>(129));
  EXPECT_FALSE(Alive(pid));
}

TEST_F(LongWork, EndingSignalEndsAReadmeLoadWithTheTerminalBack) {
  for (const auto& [sig, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"-C", disk.path().string()}, "/");
    ASSERT_TRUE(t.WaitForText(MenuPrompt));
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(Eventually([&] { return HasOpen(t.Pid(), Readme()); }));
    t.Signal(sig);
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(status)) << sig;
    EXPECT_TRUE(t.CursorVisible()) << sig;
    EXPECT_EQ(t.LastPrivateMode(1), std::optional<bool>(false)) << sig;
  }
}

// ESC stops the load at once and the menu is back, as after ESC in the
// viewer. Half a second in, the status row has said how far the load has
// come.
TEST_F(LongWork, EscStopsAReadmeLoadAtOnce) {
  StartLoading();
  ASSERT_TRUE(term.WaitUntil([&] { return term.RowText(24).starts_with("Loading: "); }))
      << term.ScreenText();
  EXPECT_NE(term.RowText(24).find(" MB read, 0 lines   ESC to stop"), std::string::npos);
  term.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(term.WaitUntil([&] {
    return term.ScreenHas(MenuPrompt) && !term.ScreenHas("Loading:");
  })) << term.ScreenText();
  EXPECT_FALSE(HasOpen(term.Pid(), Readme()));
  term.Key(VTERM_KEY_DOWN);  // the menu's keys as before
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 2); })) << term.ScreenText();
}

TEST_F(LongWork, ClosedTerminalEndsTheMenuWait) {
  term.Start(ProgramUnderTest(), {"-C", disk.path().string()}, "/");
  ASSERT_TRUE(term.WaitForText(MenuPrompt));
  EXPECT_EQ(term.HangUp(), std::optional<int>(129));
}

// A printer pipe whose reader stops reading: the print stalls, and closing
// the terminal ends it.
TEST_F(LongWork, ClosedTerminalEndsAStalledPrint) {
  std::string manual;
  for (int i = 0; i < 3000; ++i) manual += std::string(70, 'm') + "\r\n";
  disk.Write("MANUAL.TXT", manual);
  const fs::path pipe = disk.path() / "lpt1";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  term.Start(ProgramUnderTest(), {"-C", disk.path().string(), "--printer", pipe.string()}, "/");
  ASSERT_TRUE(term.WaitForText(MenuPrompt));
  term.Key(VTERM_KEY_DOWN);
  term.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(term.WaitUntil([&] { return MenuBarOn(term, 3); }));
  term.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(term.WaitForText("Touch <ENTER> To START Printing")) << term.ScreenText();
  term.Key(VTERM_KEY_ENTER);
  // The pipe is full: the printer takes nothing more.
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_TRUE(Eventually([&] {
    int queued = 0;
    return ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity - 512;
  }));
  const pid_t pid = term.Pid();
  EXPECT_EQ(term.HangUp(), std::optional<int>(129));
  EXPECT_FALSE(Alive(pid));
  close(reader);
}

}  // namespace
}  // namespace qvd
