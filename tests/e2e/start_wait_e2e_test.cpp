// The real binary's start held before it has read its path: the line on the
// terminal, ESC, Ctrl-C and SIGTERM answered there with the terminal given
// back as it was, and the browser or --list's output once the start goes
// on. The start is held by a FIFO it reads to its end (QVD_HOLD_START) and
// the line is asked for at once (QVD_PROGRESS_AFTER_MS=0): nothing here
// depends on how fast the machine is.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "disk_folder.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

constexpr const char* ListPrompt = "Select a Disk using UP / Down Arrow Keys";
constexpr const char* ThankYou =
    "Thank-you for making THE QUORVEL DISKERY your choice in ShareWare !";
constexpr int AlternateScreen = 1049;

class StartWaitEndToEnd : public ::testing::Test {
 protected:
  // A ZIP of disks, which the start reads to learn what it is (a folder
  // needs no wait).
  void SetUp() override {
    fs::create_directories(shelf.path() / "make/GAMES/TIDES");
    shelf.WriteLines("make/GAMES/TIDES/DISKID.QVD",
                     {"Disk TIDES", "Two", "Three", "NONE", "GO", "NONE"});
    ASSERT_TRUE(RunCommand("cd " + Quote(shelf.Path("make")) + " && zip -q -r " + Quote(Root()) +
                           " GAMES"));
    ASSERT_EQ(::mkfifo(Hold().c_str(), 0600), 0);
  }

  std::string Root() const { return shelf.Path("SHELF.ZIP"); }
  std::string Hold() const { return shelf.Path("hold"); }

  // Runs qvdmenu with `args`, its start held, the line asked for at once
  // (or after `after` milliseconds); returns once the line shows, unless
  // `after` keeps it off.
  void StartHeld(PtyTerminal& t, const std::vector<std::string>& args,
                 const std::string& after = "0") {
    ASSERT_TRUE(t.Start(ProgramUnderTest(), args, "/",
                        {{"XDG_CACHE_HOME", cache.path().string()},
                         {"QVD_HOLD_START", Hold()},
                         {"QVD_PROGRESS_AFTER_MS", after}}));
    if (after == "0") {
      ASSERT_TRUE(t.WaitForText("qvdmenu: reading " + Root())) << t.ScreenText();
    }
  }

  // Lets the held start go on: the FIFO opened for writing once the start
  // waits in its open for reading, and closed.
  void Release() const {
    const auto deadline = Clock::now() + Ms(5000);
    int fd = -1;
    while ((fd = ::open(Hold().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           Clock::now() < deadline) {
      ::poll(nullptr, 0, 1);
    }
    ASSERT_GE(fd, 0) << "the start never opened the FIFO";
    ::close(fd);
  }

  // The terminal as it was before qvdmenu: lines edited and echoed, the
  // alternate screen never entered.
  static void ExpectTerminalAsItWas(const PtyTerminal& t) {
    ASSERT_TRUE(t.Settings().has_value());
    EXPECT_NE(t.Settings()->c_lflag & ICANON, 0u);
    EXPECT_NE(t.Settings()->c_lflag & ECHO, 0u);
    EXPECT_EQ(t.LastPrivateMode(AlternateScreen), std::nullopt);
    EXPECT_TRUE(t.CursorVisible());
  }

  DiskFolder shelf, cache;
};

// ESC, Ctrl-C (its byte through the terminal's signal key) and SIGTERM end
// the held start at once: the line erased, the exit status that of the
// user's ESC elsewhere (0) or of the signal, the terminal as it was.
TEST_F(StartWaitEndToEnd, EscCtrlCAndSigtermEndTheHeldStart) {
  struct Case {
    const char* name;
    std::function<void(PtyTerminal&)> end;
    int status;
  };
  const Case cases[] = {
      {"ESC", [](PtyTerminal& t) { t.Key(VTERM_KEY_ESCAPE); }, 0},
      {"Ctrl-C", [](PtyTerminal& t) { t.Bytes("\x03"); }, 130},
      {"SIGTERM", [](PtyTerminal& t) { t.Signal(SIGTERM); }, 143},
  };
  for (const Case& c : cases) {
    PtyTerminal t;
    StartHeld(t, {Root()});
    EXPECT_NE(t.RowText(0).find("ESC to stop"), std::string::npos) << t.RowText(0);
    ASSERT_TRUE(t.Settings().has_value());
    EXPECT_EQ(t.Settings()->c_lflag & (ICANON | ECHO), 0u) << "keys are read as typed";
    c.end(t);
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(c.status)) << c.name;
    EXPECT_EQ(t.ScreenText().find_first_not_of(" \n"), std::string::npos)
        << c.name << ": the line is erased\n"
        << t.ScreenText();
    ExpectTerminalAsItWas(t);
  }
}

// Ctrl-Z under a shell with job control: the line erased and the terminal
// given back before the shell says the job stopped; fg brings the line
// back, and ESC then ends the program as before.
TEST_F(StartWaitEndToEnd, CtrlZStopsTheWaitAndFgBringsItBack) {
  PtyTerminal t;
  ASSERT_TRUE(t.Start("bash", {"--norc", "--noprofile", "-i"}, shelf.path(),
                      {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}}));
  ASSERT_TRUE(t.WaitForText("$ ")) << t.ScreenText();
  t.Bytes("XDG_CACHE_HOME='" + cache.path().string() + "' QVD_HOLD_START='" + Hold() +
          "' QVD_PROGRESS_AFTER_MS=0 '" + ProgramUnderTest() + "' '" + Root() + "'\r");
  ASSERT_TRUE(t.WaitForText("ESC to stop")) << t.ScreenText();
  const std::size_t from = t.Output().size();
  t.Bytes("\x1a");
  ASSERT_TRUE(t.WaitForText("Stopped")) << t.ScreenText();
  const std::string stopping = t.Output().substr(from);
  EXPECT_LT(stopping.find("\r\x1b[K"), stopping.find("Stopped")) << stopping;
  EXPECT_FALSE(t.ScreenHas("ESC to stop")) << t.ScreenText();
  t.Bytes("fg\r");
  ASSERT_TRUE(t.WaitForText("ESC to stop")) << t.ScreenText();
  t.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("ESC to stop"); })) << t.ScreenText();
  t.Bytes("echo status=$?\r");
  ASSERT_TRUE(t.WaitForText("status=0")) << t.ScreenText();
}

// Let go, the start goes on to the browser as without the wait: the line
// gone, the list there, its ESC ending with the thank-you line.
TEST_F(StartWaitEndToEnd, OnceLetGoTheBrowserComesAsWithoutTheWait) {
  PtyTerminal t;
  StartHeld(t, {Root()});
  Release();
  ASSERT_TRUE(t.WaitForText(ListPrompt)) << t.ScreenText();
  EXPECT_FALSE(t.ScreenHas("qvdmenu: reading"));
  EXPECT_TRUE(t.ScreenHas("Disk TIDES"));
  t.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(0));
  EXPECT_EQ(t.RowText(0), ThankYou + std::string(80 - 67, ' '));
}

// A start that answers within the threshold writes no line: its bytes are
// the browser's alone.
TEST_F(StartWaitEndToEnd, AStartWithinTheThresholdWritesNoLine) {
  PtyTerminal t;
  StartHeld(t, {Root()}, "60000");
  Release();
  ASSERT_TRUE(t.WaitForText(ListPrompt)) << t.ScreenText();
  EXPECT_EQ(t.Output().find("qvdmenu: "), std::string::npos);
  t.Key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(0));
}

// --list on a terminal: the line (no ESC: only Ctrl-C ends it) until the
// first output, which then stands where the line was; Ctrl-C erases it.
TEST_F(StartWaitEndToEnd, ListShowsTheLineUntilItsFirstOutput) {
  {
    PtyTerminal t;
    StartHeld(t, {"--list", Root()});
    EXPECT_EQ(t.RowText(0).find("ESC to stop"), std::string::npos) << t.RowText(0);
    Release();
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(0));
    EXPECT_TRUE(t.RowText(0).starts_with(Root() + "/GAMES/TIDES\t") ||
                t.RowText(0).starts_with(Root() + "/GAMES/TIDES "))
        << t.ScreenText();
    EXPECT_FALSE(t.ScreenHas("qvdmenu: reading"));
  }
  PtyTerminal t;
  StartHeld(t, {"--list", Root()});
  t.Bytes("\x03");
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(130));
  EXPECT_EQ(t.ScreenText().find_first_not_of(" \n^C"), std::string::npos) << t.ScreenText();
}

}  // namespace
}  // namespace qvd
