// --dos with a stand-in dosbox: what qvdmenu hands DOSBox, that DOSBox's
// status becomes qvdmenu's, the signals and Ctrl-Z while it runs and while
// the disk is copied, the lines without DOSBox, its box or a display, and the
// collection's browser. (dos_box_e2e_test.cpp runs the real DOSBox.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos_e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace dos_e2e;

// A way to end qvdmenu, and the status it ends with.
struct Ending {
  const char* label;
  std::function<void(PtyTerminal&)> send;
  int status;
};
const Ending CtrlC{"Ctrl-C", [](PtyTerminal& t) { t.Bytes("\x03"); }, 128 + SIGINT};
const Ending SigTerm{"SIGTERM", [](PtyTerminal& t) { t.Signal(SIGTERM); }, 128 + SIGTERM};
const Ending SigHup{"SIGHUP", [](PtyTerminal& t) { t.Signal(SIGHUP); }, 128 + SIGHUP};
const Ending SigInt{"SIGINT", [](PtyTerminal& t) { t.Signal(SIGINT); }, 128 + SIGINT};

// Boxed and unconfined alike, DOSBox is given paths relative to the kept
// folder it runs in: a data folder with characters its shell takes otherwise,
// and too long for its buffers, reaches it not at all.
TEST(DosEndToEnd, DosboxIsGivenOnlyItsOwnConfigurationAndItsStatusIsQvdmenus) {
  for (const char* option : {"--dos", "--unconfined-dos"}) {
    SCOPED_TRACE(option);
    DiskFolder temp;
    // A disk name DOSBox could not mount: the kept folder's name is safe.
    const std::string disk = temp.Path("my disk \"100%\" <1>");
    WriteFolder(disk, ProgramDisk());
    const std::string bin = FakeDosboxBin(temp);
    const std::string data =
        temp.Path("100% <data> " + std::string(240, 'x') + "/" + std::string(250, 'y'));
    PtyTerminal t;
    ASSERT_TRUE(StartToMenu(t, {option, disk}, FakeDosboxEnv(bin, data))) << t.ScreenText();
    RunOptionFive(t);
    MenuRun run;
    run.status = t.WaitForExit(Ms(30000));
    run.screen = t.ScreenText();
    run.output = t.Output();
    EXPECT_EQ(run.status, std::optional<int>(7)) << run.screen;
    const fs::path kept = KeptFolder(data);
    EXPECT_TRUE(kept.filename().string().starts_with("my_disk__100____1_-")) << kept;
    EXPECT_EQ(ReadFileBytes((kept / "A/START.BAT").string()), ProgramDisk()[1].bytes);
    EXPECT_EQ(ReadFileBytes((kept / FakeLog).string()),
              "-conf\ndosbox.conf\n-noconsole\n" + kept.string() + "\n");
    const std::string config = ReadFileBytes((kept / "dosbox.conf").string());
    EXPECT_NE(config.find("@mount a A -t floppy"), std::string::npos) << config;
    EXPECT_TRUE(config.ends_with("@a:\nSTART\n")) << config;
    // No driver named: the one of the display, so that SDL falls back to none.
    EXPECT_EQ(ReadFileBytes((kept / FakeLog).string() + ".video"), "x11\n");
    EXPECT_NE(run.output.find("\r\nqvdmenu: DOSBox ended with status 7; its messages are in " +
                              (kept / "dosbox.log").string() + "\r\n"),
              std::string::npos)
        << run.screen;
    // The last line says where the kept copy is.
    EXPECT_TRUE(
        run.output.ends_with("\r\nqvdmenu: drives A: and C: of this disk, with what its "
                             "program saved, are kept in " +
                             kept.string() + "\r\n"))
        << run.output;
  }
}

TEST(DosEndToEnd, DosboxStoppingOnItsOwnErrorIsSaid) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const MenuRun run = LeaveWithOptionFive(
      temp.Path("disk"), temp,
      {{"PATH", FakeDosboxBin(temp,
                              "echo \"Exit to error: Can't init SDL No available video "
                              "device\"; exit 0") +
                    ":/usr/bin:/bin"},
       {"WAYLAND_DISPLAY", "wayland-0"},
       {"FAKE_DOSBOX_LOG", FakeLog}},
      {"DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(run.status, std::optional<int>(69));  // DOSBox says 0, but the program never ran
  const fs::path kept = KeptFolder(temp.Path("data"));
  EXPECT_NE(run.output.find("\r\nqvdmenu: DOSBox stopped: Can't init SDL No available video "
                            "device; its messages are in " +
                            (kept / "dosbox.log").string() + "\r\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(ReadFileBytes((kept / FakeLog).string() + ".video"), "wayland\n");
}

// Ctrl-C in the terminal reaches DOSBox; SIGTERM, SIGHUP and SIGINT sent to
// qvdmenu alone are passed on to it. Either way both end, qvdmenu with
// 128 + the signal.
TEST(DosEndToEnd, SignalsWhileDosboxRunsEndItAndQvdmenuWithIt) {
  for (const Ending& c : {CtrlC, SigTerm, SigHup, SigInt}) {
    SCOPED_TRACE(c.label);
    DiskFolder temp;
    WriteFolder(temp.Path("disk"), ProgramDisk());
    PtyTerminal t;
    ASSERT_TRUE(StartToMenu(t, {"--dos", temp.Path("disk")},
                            FakeDosboxEnv(FakeDosboxBin(temp, "exec sleep 60"), temp.Path("data"))))
        << t.ScreenText();
    RunOptionFive(t);
    pid_t dosbox = 0;
    ASSERT_TRUE(t.WaitUntil(
        [&] { return (dosbox = KeptProcess(temp.Path("data"), FakeLog, "sleep")) != 0; },
        Ms(10000)));
    c.send(t);
    EXPECT_EQ(t.WaitForExit(Ms(10000)), std::optional<int>(c.status));
    // DOSBox ended, and was waited for: it is no more.
    // Gone: ended by the signal, or with its box (whose teardown, killing
    // what is left in it, may take seconds on a loaded machine).
    EXPECT_TRUE(EndsWithin(dosbox, 20000))
        << ReadFileBytes("/proc/" + std::to_string(dosbox) + "/stat");
    if (kill(dosbox, 0) == 0) kill(dosbox, SIGKILL);
  }
}

// Ctrl-C and SIGTERM while drive A: is copied stop the copy at once: qvdmenu
// ends with 128 + the signal, DOSBox never starts, nothing half-made is left.
// The disk holds a 700 MB file (sparse on the disk, not in the copy), long
// enough to copy for the signal to come in the middle.
TEST(DosEndToEnd, SignalsWhileTheDiskIsCopiedStopTheCopyAtOnce) {
  for (const Ending& c : {CtrlC, SigTerm}) {
    SCOPED_TRACE(c.label);
    DiskFolder temp;
    WriteFolder(temp.Path("disk"), ProgramDisk());
    WriteFileBytes(temp.Path("disk/BIG.DAT"), "");
    fs::resize_file(temp.Path("disk/BIG.DAT"), 700ull << 20);
    PtyTerminal t;
    ASSERT_TRUE(StartToMenu(t, {"--dos", temp.Path("disk")},
                            FakeDosboxEnv(FakeDosboxBin(temp), temp.Path("data"))))
        << t.ScreenText();
    RunOptionFive(t);
    ASSERT_TRUE(
        t.WaitUntil([&] { return !HalfMade(temp.Path("data")).empty(); }, Ms(10000), Ms(0)));
    c.send(t);
    EXPECT_EQ(t.WaitForExit(Ms(10000)), std::optional<int>(c.status)) << t.ScreenText();
    EXPECT_EQ(HalfMade(temp.Path("data")), "");
    EXPECT_TRUE(fs::is_empty(temp.Path("data/qvdmenu/dos")));
  }
}

// A run killed while it copies leaves its half-made copy; the next run (of
// any disk) removes it.
TEST(DosEndToEnd, AKilledRunsHalfMadeCopyIsRemovedByTheNextRun) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  WriteFolder(temp.Path("other"), ProgramDisk());
  WriteFileBytes(temp.Path("disk/BIG.DAT"), "");
  fs::resize_file(temp.Path("disk/BIG.DAT"), 700ull << 20);
  const Env env = FakeDosboxEnv(FakeDosboxBin(temp, "exit 0"), temp.Path("data"));
  PtyTerminal killed;
  ASSERT_TRUE(StartToMenu(killed, {"--dos", temp.Path("disk")}, env)) << killed.ScreenText();
  RunOptionFive(killed);
  ASSERT_TRUE(
      killed.WaitUntil([&] { return !HalfMade(temp.Path("data")).empty(); }, Ms(10000), Ms(0)));
  killed.Signal(SIGKILL);
  EXPECT_EQ(killed.WaitForExit(Ms(10000)), std::optional<int>(128 + SIGKILL));
  const std::string left = HalfMade(temp.Path("data"));
  ASSERT_NE(left, "");

  PtyTerminal next;
  ASSERT_TRUE(StartToMenu(next, {"--dos", temp.Path("other")}, env)) << next.ScreenText();
  RunOptionFive(next);
  EXPECT_EQ(next.WaitForExit(Ms(10000)), std::optional<int>(0)) << next.ScreenText();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(HalfMade(temp.Path("data")), "");
}

// The state letter of process `pid` (R, S, T, ...), or 0 when it is gone.
char ProcessState(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Ctrl-Z while DOSBox runs stops the whole job, qvdmenu with DOSBox, so the
// shell has its prompt back; fg continues both, and DOSBox's status is still
// qvdmenu's.
TEST(DosEndToEnd, CtrlZWhileDosboxRunsStopsTheJobAndFgContinuesIt) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  Env env = FakeDosboxEnv(FakeDosboxBin(temp, "exec sleep 60"), temp.Path("data"));
  env.insert(env.end(), {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}});
  PtyTerminal t;
  ASSERT_TRUE(t.Start("bash", {"--norc", "--noprofile", "-i"}, temp.Path("disk"), env));
  ASSERT_TRUE(t.WaitForText("$ ")) << t.ScreenText();
  t.Bytes("'" + ProgramUnderTest() + "' --dos .\r");
  ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
  RunOptionFive(t);
  pid_t dosbox = 0;
  ASSERT_TRUE(t.WaitUntil(
      [&] { return (dosbox = KeptProcess(temp.Path("data"), FakeLog, "sleep")) != 0; }, Ms(10000)))
      << t.ScreenText();
  t.Bytes("\x1a");
  ASSERT_TRUE(t.WaitForText("Stopped")) << t.ScreenText();
  EXPECT_EQ(ProcessState(dosbox), 'T');
  t.Bytes("fg; echo \"status $?\"\r");
  ASSERT_TRUE(t.WaitUntil([&] { return ProcessState(dosbox) == 'S'; })) << t.ScreenText();
  kill(dosbox, SIGTERM);
  EXPECT_TRUE(t.WaitForText("status 143", Ms(10000))) << t.ScreenText();
  t.Bytes("exit\r");
  EXPECT_TRUE(t.WaitForExit().has_value()) << t.ScreenText();
}

// For one disk and for a collection (a folder of two disks) alike.
TEST(DosEndToEnd, WithoutDosboxOneLineAnd69BeforeTheTerminalIsTaken) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  WriteFolder(temp.Path("shelf/ONE"), ProgramDisk());
  WriteFolder(temp.Path("shelf/TWO"), ProgramDisk());
  fs::create_directories(temp.Path("empty"));
  for (const char* disk : {"disk", "shelf"}) {
    SCOPED_TRACE(disk);
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"--dos", temp.Path(disk)}, "/",
            {{"PATH", temp.Path("empty")}, {"XDG_CACHE_HOME", temp.Path("cache")}});
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(69));
    EXPECT_EQ(t.Output(), "qvdmenu: --dos needs DOSBox: install the package dosbox\r\n");
    EXPECT_EQ(t.LastPrivateMode(AlternateScreen), std::nullopt);
  }
}

// Without bwrap there is no box for DOSBox: one line and 69 before the
// terminal is taken, unless the run is asked to be unconfined.
TEST(DosEndToEnd, WithoutABoxOneLineAnd69UnlessUnconfined) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const std::string bin = FakeDosboxBin(temp);  // dosbox, but no bwrap
  const Env env = {{"PATH", bin}, {"DISPLAY", ":99"}, {"XDG_DATA_HOME", temp.Path("data")}};
  PtyTerminal t;
  t.Start(ProgramUnderTest(), {"--dos", temp.Path("disk")}, "/", env);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(69));
  EXPECT_EQ(t.Output(),
            "qvdmenu: --dos runs DOSBox in a box without the network and the host's files, and "
            "needs bubblewrap for it: install the package bubblewrap, or run it unconfined with "
            "--unconfined-dos\r\n");
  EXPECT_EQ(t.LastPrivateMode(AlternateScreen), std::nullopt);
  PtyTerminal unconfined;
  unconfined.Start(ProgramUnderTest(), {"--unconfined-dos", temp.Path("disk")}, "/", env);
  EXPECT_TRUE(unconfined.WaitForText(MenuPrompt)) << unconfined.ScreenText();

  // A bwrap that cannot make a box (user namespaces refused) says why.
  WriteFileBytes(bin + "/bwrap",
                 "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
  fs::permissions(bin + "/bwrap", fs::perms::owner_all);
  PtyTerminal refused;
  refused.Start(ProgramUnderTest(), {"--dos", temp.Path("disk")}, "/", env);
  EXPECT_EQ(refused.WaitForExit(), std::optional<int>(69));
  EXPECT_EQ(refused.Output(),
            "qvdmenu: --dos cannot make DOSBox's box without the network and the host's files "
            "(bwrap: bwrap: No permissions to create new namespace); run it unconfined with "
            "--unconfined-dos\r\n");
  EXPECT_EQ(refused.LastPrivateMode(AlternateScreen), std::nullopt);
  EXPECT_FALSE(fs::exists(temp.Path("data")));
}

TEST(DosEndToEnd, WithoutADisplayOneLineAfterTheMenuAnd69) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const MenuRun run = LeaveWithOptionFive(
      temp.Path("disk"), temp,
      {{"PATH", FakeDosboxBin(temp) + ":/usr/bin:/bin"}, {"FAKE_DOSBOX_LOG", FakeLog}},
      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(run.status, std::optional<int>(69));
  const std::size_t thanks = run.screen.find(ThankYouStart);
  const std::size_t line = run.screen.find(
      "qvdmenu: --dos: no display for DOSBox (DISPLAY and WAYLAND_DISPLAY are unset)");
  ASSERT_NE(line, std::string::npos) << run.screen;
  EXPECT_LT(thanks, line);
  EXPECT_FALSE(fs::exists(temp.Path("data")));
}

TEST(DosEndToEnd, NoDescriptionFileNoDosbox) {
  DiskFolder temp;
  fs::create_directories(temp.Path("disk"));
  PtyTerminal t;
  t.Start(ProgramUnderTest(), {"--dos", temp.Path("disk")}, "/",
          FakeDosboxEnv(FakeDosboxBin(temp), temp.Path("data")));
  const std::optional<int> status = t.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 7);
  EXPECT_FALSE(fs::exists(temp.Path("data")));
}

// The browser with --dos on a shelf of two disks: the second disk's menu left
// with option 5 runs its program as the disk alone would, on the terminal
// given back, then the list comes back at that disk. A run that fails, or
// that Ctrl-C ends, says its line and the list comes back too. ESC ends the
// program as without --dos. The shelf is a folder of disk folders, or a ZIP
// of ZIPs whose disks are copied to drive A: from inside it.
TEST(DosEndToEnd, TheBrowserRunsADisksProgramAndShowsTheListAgain) {
  // The stand-in says it runs on the terminal, then waits to be let go.
  const std::string waits =
      "mkfifo \"$FAKE_DOSBOX_LOG.go\"; echo DOSBOX-RUNS >/dev/tty; read line <\"$FAKE_DOSBOX_LOG.go\"";
  struct Case {
    const char* label;
    bool zipped;
    std::string then;  // what the stand-in does
    // What the user does while it runs (given the FIFO that lets it go).
    std::function<void(PtyTerminal&, const std::string& go)> meanwhile;
    const char* status;  // the status DOSBox is said to have ended with, or null
  };
  const Case cases[] = {
      {"Runs", false, waits,
       [](PtyTerminal& t, const std::string& go) {
         // Keys typed meanwhile are not the list's: this ESC does not end it.
         t.Bytes("q\x1b");
         ASSERT_TRUE(t.WaitForText("q^[")) << t.ScreenText();
         std::ofstream(KeptFile(go, std::string(FakeLog) + ".go")) << "go\n";
       },
       nullptr},
      {"Fails", true, "exit 7", nullptr, "7"},
      {"CtrlC", false, "echo DOSBOX-RUNS >/dev/tty; exec sleep 60",
       [](PtyTerminal& t, const std::string&) { t.Bytes("\x03"); }, "130"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DiskFolder temp;
    WriteFolder(temp.Path("shelf/ONE"),
                {{"DISKID.QVD", "Disk 1: ONE\r\nx\r\nx\r\nNONE\r\nGO\r\nNONE\r\n"}});
    WriteFolder(temp.Path("shelf/TWO"), ProgramDisk());
    std::string shelf = temp.Path("shelf");
    if (c.zipped) {
      shelf = temp.Path("SHELF.ZIP");
      ASSERT_TRUE(
          RunCommand("cd " + Quote(temp.Path("shelf")) +
                     " && (cd ONE && zip -q ../ONE.ZIP *) && (cd TWO && zip -q ../TWO.ZIP *)"
                     " && zip -q " +
                     Quote(shelf) + " ONE.ZIP TWO.ZIP"));
    }
    const std::string place = c.zipped ? "TWO.ZIP" : "TWO";
    // The data folder: the stand-in makes its FIFO in the kept folder there.
    const std::string go = temp.Path("data");
    Env env = FakeDosboxEnv(FakeDosboxBin(temp, c.then), temp.Path("data"));
    env.push_back({"XDG_CACHE_HOME", temp.Path("cache")});
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"--dos", shelf}, "/", env);
    ASSERT_TRUE(t.WaitForText(ListPrompt)) << t.ScreenText();
    ASSERT_TRUE(t.WaitForText("2 disks")) << t.ScreenText();
    t.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(t.WaitUntil([&] { return t.Cell(6, 4).bg == Grey; })) << t.ScreenText();
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
    for (int i = 0; i < 4; ++i) t.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(t.WaitUntil([&] { return MenuBarOn(t, 5); })) << t.ScreenText();
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitUntil([&] { return !KeptFile(go, FakeLog).empty(); }, Ms(10000)))
        << t.ScreenText();
    const std::string runs =
        "qvdmenu: " + place + ": its program runs in DOSBox; the list comes back when it ends";
    if (c.meanwhile) {
      // While DOSBox runs, the terminal is the shell's: the primary screen,
      // the cursor shown, the modes off.
      ASSERT_TRUE(t.WaitForText("DOSBOX-RUNS")) << t.ScreenText();
      EXPECT_FALSE(t.AltScreen());
      EXPECT_TRUE(t.CursorVisible());
      EXPECT_EQ(t.LastPrivateMode(2004), std::optional<bool>(false));
      EXPECT_EQ(t.LastPrivateMode(1007), std::optional<bool>(false));
      EXPECT_TRUE(t.ScreenHas(runs)) << t.ScreenText();
      c.meanwhile(t, go);
    }
    // Only the chosen disk has kept drives, and DOSBox was given their
    // configuration.
    const fs::path kept = KeptFolder(temp.Path("data"));
    EXPECT_TRUE(kept.filename().string().starts_with(place + "-")) << kept;
    EXPECT_EQ(ReadFileBytes((kept / "A/START.BAT").string()), ProgramDisk()[1].bytes);
    EXPECT_EQ(ReadFileBytes((kept / FakeLog).string()),
              "-conf\ndosbox.conf\n-noconsole\n" + kept.string() + "\n");
    // The list is back, whole, at the second disk, with the modes on again.
    ASSERT_TRUE(t.WaitUntil(
        [&] {
          return t.AltScreen() && t.ScreenHas(ListPrompt) && t.ScreenHas("Disk 1: ONE") &&
                 t.Cell(6, 4).bg == Grey;
        },
        Ms(10000)))
        << t.ScreenText();
    EXPECT_EQ(t.LastPrivateMode(2004), std::optional<bool>(true));
    EXPECT_NE(t.Output().find(runs + "\r\n"), std::string::npos);
    const std::size_t ended = t.Output().find(
        "qvdmenu: DOSBox ended with status " + std::string(c.status ? c.status : "") +
        "; its messages are in " + (kept / "dosbox.log").string() + "\r\n");
    EXPECT_EQ(ended != std::string::npos, c.status != nullptr);
    t.Key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(0));
    const std::string screen = t.ScreenText();
    const std::size_t thanks = screen.find(ThankYouStart);
    ASSERT_NE(thanks, std::string::npos) << screen;
    EXPECT_EQ(screen.find(ThankYouStart, thanks + 1), std::string::npos) << screen;
    EXPECT_LT(screen.find(runs), thanks) << screen;
  }
}

}  // namespace
}  // namespace qvd
