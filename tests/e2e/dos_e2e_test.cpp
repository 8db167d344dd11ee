// --dos: after option 5 the disk's program runs in DOSBox (headless here, on
// SDL's dummy drivers) on a kept copy of the disk as drive A:. The program is
// a batch file that runs a tiny .COM program adding a byte to A:\OUT.TXT, then
// EXIT. A stand-in dosbox shows what qvdmenu hands DOSBox and that DOSBox's
// status becomes qvdmenu's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

constexpr const char* MenuPrompt = "Select Option using UP / Down Arrow Keys";
constexpr const char* ListPrompt = "Select a Disk using UP / Down Arrow Keys";
constexpr const char* ThankYou = "Thank-you for making THE QUORVEL DISKERY";
constexpr int AlternateScreen = 1049;

// Opens A:\OUT.TXT for writing (creating it when it is not there), writes
// one 'X' at its end, closes it and exits with 0.
const std::string TouchCom(
    "\xB8\x01\x3D\xBA\x38\x01\xCD\x21\x73\x0B\xB4\x3C\x31\xC9\xBA\x38\x01\xCD\x21\x72\x1E"
    "\x89\xC3\xB8\x02\x42\x31\xC9\x31\xD2\xCD\x21\xB4\x40\xB9\x01\x00\xBA\x40\x01\xCD\x21"
    "\xB4\x3E\xCD\x21\xB8\x00\x4C\xCD\x21\xB8\x01\x4C\xCD\x21OUT.TXT\x00X",
    65);

// The disk's program: it first tries to mount the host folder `host` as D:
// and go there; refused, it stays on A: and TOUCH writes there.
std::vector<TestFile> ProgramDisk(const std::string& host = "/tmp") {
  return {
      {"DISKID.QVD", "Disk 7: TOUCH\r\nOne byte a run\r\nShareware\r\nNONE\r\nSTART\r\nNONE\r\n"},
      {"START.BAT", "MOUNT D " + host + "\r\nD:\r\nTOUCH\r\nEXIT\r\n"},
      {"TOUCH.COM", TouchCom},
  };
}

void WriteFolder(const fs::path& root, const std::vector<TestFile>& files) {
  fs::create_directories(root);
  for (const TestFile& f : files) WriteFileBytes((root / f.name).string(), f.bytes);
}

// Every file under `root` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(entry.path(), root).string()] =
        entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : "/";
  }
  return tree;
}

// A disk's bytes as they lie: the files of a folder, the bytes of a file.
std::map<std::string, std::string> Snapshot(const std::string& disk) {
  if (fs::is_directory(disk)) return Tree(disk);
  return {{"", ReadFileBytes(disk)}};
}

struct MenuRun {
  std::optional<int> status;
  std::string screen;
  std::string output;  // all the terminal was sent
  bool menu_shown = false;
};

// Runs qvdmenu --dos on `disk` and leaves the menu with option 5.
MenuRun LeaveWithOptionFive(const std::string& disk, const DiskFolder& home,
                            std::vector<std::pair<std::string, std::string>> env,
                            const std::vector<std::string>& unset) {
  env.push_back({"HOME", home.Path("home")});
  env.push_back({"XDG_DATA_HOME", home.Path("data")});
  PtyTerminal t;
  t.Start(ProgramUnderTest(), {"--dos", disk}, "/", env, unset);
  MenuRun run;
  run.menu_shown = t.WaitForText(MenuPrompt);
  if (!run.menu_shown) {
    run.screen = t.ScreenText();
    return run;
  }
  t.Key(VTERM_KEY_UP);  // from item 1 round to item 5
  t.WaitUntil([&] { return t.Cell(17, 28).bg == 7; });
  t.Key(VTERM_KEY_ENTER);
  run.status = t.WaitForExit(Ms(30000));
  run.screen = t.ScreenText();
  run.output = t.Output();
  return run;
}

// The one disk folder of kept drives under `data`.
fs::path KeptFolder(const std::string& data) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::path(data) / "qvdmenu/dos")) {
    found.push_back(entry.path());
  }
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? fs::path() : found[0];
}

// What A:\OUT.TXT holds in a disk's kept drive A:.
std::string KeptOut(const fs::path& kept) {
  if (fs::exists(kept / "A.IMG")) {
    std::string out;
    RunCommand("MTOOLS_SKIP_CHECK=1 mtype -i " + Quote((kept / "A.IMG").string()) + " ::OUT.TXT",
               &out);
    return out;
  }
  return ReadFileBytes((kept / "A/OUT.TXT").string());
}

const std::vector<std::pair<std::string, std::string>> Headless = {{"SDL_VIDEODRIVER", "dummy"},
                                                                   {"SDL_AUDIODRIVER", "dummy"}};
const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};

struct DiskCase {
  const char* label;
  std::function<std::string(const DiskFolder& temp)> make;  // the disk's path; empty: cannot
  bool second_run;
};

class DosboxEndToEnd : public testing::TestWithParam<DiskCase> {};

TEST_P(DosboxEndToEnd, OptionFiveRunsTheProgramOnTheKeptCopyOfTheDisk) {
  if (!fs::exists("/usr/bin/dosbox")) GTEST_SKIP() << "no dosbox";
  const DiskCase& c = GetParam();
  DiskFolder temp;
  fs::create_directories(temp.Path("host"));
  const std::string disk = c.make(temp);
  ASSERT_FALSE(disk.empty());
  const auto before = Snapshot(disk);

  const MenuRun first = LeaveWithOptionFive(disk, temp, Headless, NoDisplay);
  ASSERT_TRUE(first.menu_shown) << first.screen;
  EXPECT_EQ(first.status, std::optional<int>(0)) << first.screen;
  EXPECT_NE(first.screen.find(ThankYou), std::string::npos) << first.screen;
  const fs::path kept = KeptFolder(temp.Path("data"));
  EXPECT_EQ(KeptOut(kept), "X");
  EXPECT_TRUE(fs::is_directory(kept / "C"));
  // The program could not mount the host folder.
  EXPECT_TRUE(fs::is_empty(temp.Path("host")));
  EXPECT_EQ(Snapshot(disk), before);
  if (!c.second_run) return;

  // The second run finds what the first wrote, and adds to it.
  const MenuRun second = LeaveWithOptionFive(disk, temp, Headless, NoDisplay);
  EXPECT_EQ(second.status, std::optional<int>(0)) << second.screen;
  EXPECT_EQ(KeptOut(kept), "XX");
  EXPECT_EQ(Snapshot(disk), before);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DosboxEndToEnd,
    testing::Values(DiskCase{"Folder",
                             [](const DiskFolder& temp) {
                               WriteFolder(temp.Path("disk"), ProgramDisk(temp.Path("host")));
                               return temp.Path("disk");
                             },
                             false},
                    DiskCase{"Zip",
                             [](const DiskFolder& temp) {
                               WriteFolder(temp.Path("src"), ProgramDisk(temp.Path("host")));
                               const std::string zip = temp.Path("TOUCH.ZIP");
                               const bool made =
                                   RunCommand("cd " + Quote(temp.Path("src")) + " && zip -q " +
                                              Quote(zip) + " DISKID.QVD START.BAT TOUCH.COM");
                               return made ? zip : "";
                             },
                             false},
                    // Named by its address inside a ZIP of disks.
                    DiskCase{"ZipInAZip",
                             [](const DiskFolder& temp) {
                               WriteFolder(temp.Path("src"), ProgramDisk(temp.Path("host")));
                               WriteFolder(temp.Path("other"), {{"DISKID.QVD", "Disk 2\r\n"}});
                               const std::string sets = temp.Path("SETS.ZIP");
                               const bool made = RunCommand(
                                   "cd " + Quote(temp.Path("src")) +
                                   " && zip -q ../TOUCH.ZIP DISKID.QVD START.BAT TOUCH.COM" +
                                   " && cd ../other && zip -q ../OTHER.ZIP DISKID.QVD && cd .." +
                                   " && zip -q " + Quote(sets) + " TOUCH.ZIP OTHER.ZIP");
                               return made ? sets + "/TOUCH.ZIP" : "";
                             },
                             true},
                    DiskCase{"FatImage",
                             [](const DiskFolder& temp) {
                               const std::string image = temp.Path("TOUCH.IMG");
                               return MakeImage(image, 1440, ProgramDisk(temp.Path("host"))) ? image
                                                                                             : "";
                             },
                             true}),
    [](const testing::TestParamInfo<DiskCase>& param_info) {
      return std::string(param_info.param.label);
    });

// A stand-in for dosbox: it writes its arguments and its folder, one a line,
// into the file $FAKE_DOSBOX_LOG, then runs `then` (by default: exits with 7).
std::string FakeDosboxBin(const DiskFolder& temp, const std::string& then = "exit 7") {
  const std::string bin = temp.Path("bin");
  fs::create_directories(bin);
  WriteFileBytes(bin + "/dosbox",
                 "#!/bin/sh\necho $$ > \"$FAKE_DOSBOX_LOG.pid\"\n"
                 "echo \"$SDL_VIDEODRIVER\" > \"$FAKE_DOSBOX_LOG.video\"\n"
                 "printf '%s\\n' \"$@\" \"$(pwd)\" > \"$FAKE_DOSBOX_LOG.new\"\n"
                 "mv \"$FAKE_DOSBOX_LOG.new\" \"$FAKE_DOSBOX_LOG\"\n" +
                     then + "\n");
  fs::permissions(bin + "/dosbox", fs::perms::owner_all);
  return bin;
}

TEST(DosEndToEnd, DosboxIsGivenOnlyItsOwnConfigurationAndItsStatusIsQvdmenus) {
  DiskFolder temp;
  // A disk name DOSBox could not mount: the kept folder's name is safe.
  const std::string disk = temp.Path("my disk \"100%\" <1>");
  WriteFolder(disk, ProgramDisk());
  const std::string bin = FakeDosboxBin(temp);
  const std::string log = temp.Path("dosbox-args");
  const MenuRun run = LeaveWithOptionFive(
      disk, temp, {{"PATH", bin + ":/usr/bin:/bin"}, {"DISPLAY", ":99"}, {"FAKE_DOSBOX_LOG", log}},
      {});
  EXPECT_EQ(run.status, std::optional<int>(7)) << run.screen;
  const fs::path kept = KeptFolder(temp.Path("data"));
  EXPECT_TRUE(kept.filename().string().starts_with("my_disk__100____1_-")) << kept;
  EXPECT_EQ(ReadFileBytes((kept / "A/START.BAT").string()), ProgramDisk()[1].bytes);
  EXPECT_EQ(ReadFileBytes(log),
            "-conf\n" + (kept / "dosbox.conf").string() + "\n-noconsole\n" + kept.string() + "\n");
  const std::string config = ReadFileBytes((kept / "dosbox.conf").string());
  EXPECT_NE(config.find("@mount a \"" + (kept / "A").string() + "\" -t floppy"), std::string::npos)
      << config;
  EXPECT_TRUE(config.ends_with("@a:\nSTART\n")) << config;
  // No driver named: the one of the display, so that SDL falls back to none.
  EXPECT_EQ(ReadFileBytes(log + ".video"), "x11\n");
  EXPECT_NE(run.output.find("\r\nqvdmenu: DOSBox ended with status 7; its messages are in " +
                            (kept / "dosbox.log").string() + "\r\n"),
            std::string::npos)
      << run.screen;
}

TEST(DosEndToEnd, ADataFolderDosboxCannotMountIsRefusedBeforeAnyCopy) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const std::string log = temp.Path("dosbox-args");
  PtyTerminal t;
  t.Start(ProgramUnderTest(), {"--dos", temp.Path("disk")}, "/",
          {{"PATH", FakeDosboxBin(temp) + ":/usr/bin:/bin"},
           {"DISPLAY", ":99"},
           {"FAKE_DOSBOX_LOG", log},
           {"XDG_DATA_HOME", temp.Path("100%")}});
  ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
  t.Key(VTERM_KEY_UP);
  t.WaitUntil([&] { return t.Cell(17, 28).bg == 7; });
  t.Key(VTERM_KEY_ENTER);
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(73));
  EXPECT_NE(t.Output().find("\r\nqvdmenu: " + temp.Path("100%") +
                            "/qvdmenu/dos: DOSBox cannot mount a path with the character '%'\r\n"),
            std::string::npos)
      << t.ScreenText();
  EXPECT_FALSE(fs::exists(temp.Path("100%")));
  EXPECT_FALSE(fs::exists(log));
}

TEST(DosEndToEnd, DosboxStoppingOnItsOwnErrorIsSaid) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const std::string log = temp.Path("dosbox-args");
  const MenuRun run = LeaveWithOptionFive(
      temp.Path("disk"), temp,
      {{"PATH", FakeDosboxBin(temp,
                              "echo \"Exit to error: Can't init SDL No available video "
                              "device\"; exit 0") +
                    ":/usr/bin:/bin"},
       {"WAYLAND_DISPLAY", "wayland-0"},
       {"FAKE_DOSBOX_LOG", log}},
      {"DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(run.status, std::optional<int>(69));  // DOSBox says 0, but the program never ran
  const fs::path kept = KeptFolder(temp.Path("data"));
  EXPECT_NE(run.output.find("\r\nqvdmenu: DOSBox stopped: Can't init SDL No available video "
                            "device; its messages are in " +
                            (kept / "dosbox.log").string() + "\r\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(ReadFileBytes(log + ".video"), "wayland\n");
}

// Ctrl-C in the terminal reaches DOSBox; SIGTERM sent to qvdmenu alone is
// passed on to it. Either way qvdmenu ends with DOSBox's status.
TEST(DosEndToEnd, SignalsWhileDosboxRunsEndItAndQvdmenuWithIt) {
  struct Case {
    const char* label;
    std::function<void(PtyTerminal&)> send;
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", [](PtyTerminal& t) { t.Bytes("\x03"); }, 128 + SIGINT},
      {"SIGTERM", [](PtyTerminal& t) { t.Signal(SIGTERM); }, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DiskFolder temp;
    WriteFolder(temp.Path("disk"), ProgramDisk());
    const std::string log = temp.Path("dosbox-args");
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"--dos", temp.Path("disk")}, "/",
            {{"PATH", FakeDosboxBin(temp, "exec sleep 60") + ":/usr/bin:/bin"},
             {"DISPLAY", ":99"},
             {"FAKE_DOSBOX_LOG", log},
             {"XDG_DATA_HOME", temp.Path("data")}});
    ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
    t.Key(VTERM_KEY_UP);
    t.WaitUntil([&] { return t.Cell(17, 28).bg == 7; });
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitUntil([&] { return fs::exists(log); }, Ms(10000)));
    c.send(t);
    EXPECT_EQ(t.WaitForExit(Ms(10000)), std::optional<int>(c.status));
    // DOSBox ended, and was waited for: it is no more.
    const pid_t dosbox = std::stoi(ReadFileBytes(log + ".pid"));
    EXPECT_NE(kill(dosbox, 0), 0);
    if (kill(dosbox, 0) == 0) kill(dosbox, SIGKILL);
  }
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
  const std::string log = temp.Path("dosbox-args");
  PtyTerminal t;
  ASSERT_TRUE(t.Start("bash", {"--norc", "--noprofile", "-i"}, temp.Path("disk"),
                      {{"PS1", "$ "},
                       {"HISTFILE", "/dev/null"},
                       {"PATH", FakeDosboxBin(temp, "exec sleep 60") + ":/usr/bin:/bin"},
                       {"DISPLAY", ":99"},
                       {"FAKE_DOSBOX_LOG", log},
                       {"XDG_DATA_HOME", temp.Path("data")}}));
  ASSERT_TRUE(t.WaitForText("$ ")) << t.ScreenText();
  t.Bytes("'" + ProgramUnderTest() + "' --dos .\r");
  ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
  t.Key(VTERM_KEY_UP);
  t.WaitUntil([&] { return t.Cell(17, 28).bg == 7; });
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitUntil([&] { return fs::exists(log); }, Ms(10000))) << t.ScreenText();
  const pid_t dosbox = std::stoi(ReadFileBytes(log + ".pid"));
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

TEST(DosEndToEnd, WithoutADisplayOneLineAfterTheMenuAnd69) {
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const std::string log = temp.Path("dosbox-args");
  const MenuRun run = LeaveWithOptionFive(
      temp.Path("disk"), temp,
      {{"PATH", FakeDosboxBin(temp) + ":/usr/bin:/bin"}, {"FAKE_DOSBOX_LOG", log}},
      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(run.status, std::optional<int>(69));
  const std::size_t thanks = run.screen.find(ThankYou);
  const std::size_t line = run.screen.find(
      "qvdmenu: --dos: no display for DOSBox (DISPLAY and WAYLAND_DISPLAY are unset)");
  ASSERT_NE(line, std::string::npos) << run.screen;
  EXPECT_LT(thanks, line);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(temp.Path("data")));
}

TEST(DosEndToEnd, NoDescriptionFileNoDosbox) {
  DiskFolder temp;
  fs::create_directories(temp.Path("disk"));
  const std::string log = temp.Path("dosbox-args");
  PtyTerminal t;
  t.Start(ProgramUnderTest(), {"--dos", temp.Path("disk")}, "/",
          {{"PATH", FakeDosboxBin(temp) + ":/usr/bin:/bin"},
           {"DISPLAY", ":99"},
           {"FAKE_DOSBOX_LOG", log},
           {"XDG_DATA_HOME", temp.Path("data")}});
  const std::optional<int> status = t.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 7);
  EXPECT_FALSE(fs::exists(log));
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
  const std::string waits = "echo DOSBOX-RUNS >/dev/tty; read line <\"$FAKE_DOSBOX_LOG.go\"";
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
         std::ofstream(go) << "go\n";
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
    const std::string log = temp.Path("dosbox-args");
    const std::string go = log + ".go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    PtyTerminal t;
    t.Start(ProgramUnderTest(), {"--dos", shelf}, "/",
            {{"PATH", FakeDosboxBin(temp, c.then) + ":/usr/bin:/bin"},
             {"DISPLAY", ":99"},
             {"FAKE_DOSBOX_LOG", log},
             {"XDG_CACHE_HOME", temp.Path("cache")},
             {"XDG_DATA_HOME", temp.Path("data")}});
    ASSERT_TRUE(t.WaitForText(ListPrompt)) << t.ScreenText();
    ASSERT_TRUE(t.WaitForText("2 disks")) << t.ScreenText();
    t.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(t.WaitUntil([&] { return t.Cell(6, 4).bg == 7; })) << t.ScreenText();
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText(MenuPrompt)) << t.ScreenText();
    for (int i = 0; i < 4; ++i) t.Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(t.WaitUntil([&] { return t.Cell(17, 28).bg == 7; })) << t.ScreenText();
    t.Key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitUntil([&] { return fs::exists(log); }, Ms(10000))) << t.ScreenText();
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
    EXPECT_EQ(ReadFileBytes(log), "-conf\n" + (kept / "dosbox.conf").string() + "\n-noconsole\n" +
                                      kept.string() + "\n");
    // The list is back, whole, at the second disk, with the modes on again.
    ASSERT_TRUE(t.WaitUntil(
        [&] {
          return t.AltScreen() && t.ScreenHas(ListPrompt) && t.ScreenHas("Disk 1: ONE") &&
                 t.Cell(6, 4).bg == 7;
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
    const std::size_t thanks = screen.find(ThankYou);
    ASSERT_NE(thanks, std::string::npos) << screen;
    EXPECT_EQ(screen.find(ThankYou, thanks + 1), std::string::npos) << screen;
    EXPECT_LT(screen.find(runs), thanks) << screen;
  }
}

}  // namespace
}  // namespace qvd
