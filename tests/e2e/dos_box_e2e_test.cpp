// --dos with the real DOSBox (headless on SDL's dummy drivers, once on an
// X display of its own): the disk's program runs on the kept copy of its
// disk as drive A:, in a box that keeps it from the network and the host's
// files; signals end it; the next run takes the disk's changes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dos_e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace dos_e2e;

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
  EXPECT_NE(first.screen.find(ThankYouStart), std::string::npos) << first.screen;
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

// A listener on the host's loopback that takes one connection, as a peer
// would, and keeps what it is sent until the peer closes it.
struct Listener {
  int fd = -1;
  int port = 0;
  std::string got;
  std::thread taker;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    taker = std::thread([this] {
      const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      char buffer[4096];
      for (ssize_t n; (n = read(peer, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
      close(peer);
    });
  }
  // What was sent, once the run is over (no connection: nothing).
  std::string Received() {
    shutdown(fd, SHUT_RDWR);
    taker.join();
    return got;
  }
  ~Listener() {
    if (taker.joinable()) Received();
    close(fd);
  }
};

// The disk's program as an attacker writes it: DOSBox's serial port set to
// a host socket and a file copied there, the captures folder set to a host
// folder, a host folder mounted and an image of it; then the program's own
// write on A:. Only the last may land, in the box; unconfined the serial
// port reaches the host's socket, which shows that the box is what stops it.
// Each under a data folder path of more than 511 characters.
TEST(DosboxEndToEnd, TheBoxKeepsTheProgramFromTheNetworkAndTheHostsFiles) {
  if (!fs::exists("/usr/bin/dosbox") || !fs::exists("/usr/bin/bwrap")) {
    GTEST_SKIP() << "no dosbox or bwrap";
  }
  for (const char* option : {"--dos", "--unconfined-dos"}) {
    SCOPED_TRACE(option);
    const bool boxed = std::string(option) == "--dos";
    DiskFolder temp;
    // A data folder path long enough to overflow DOSBox's buffers, were it
    // given: DOSBox runs in the kept folder and is given relative paths.
    const std::string data = temp.Path(std::string(200, 'x') + "/" + std::string(200, 'y') + "/" +
                                       std::string(100, 'z'));
    const std::string host = temp.Path("host");
    fs::create_directories(host);
    Listener listener;
    std::vector<TestFile> files = ProgramDisk(host);
    files[1].bytes = "config -set \"serial serial1=nullmodem server:127.0.0.1 port:" +
                     std::to_string(listener.port) + " transparent:1\"\r\n" +
                     "copy /b A:\\DATA.TXT COM1\r\n"
                     "config -set \"dosbox captures=" +
                     host +
                     "\"\r\n"
                     "MOUNT D " +
                     host + "\r\nIMGMOUNT E " + host +
                     "/X.IMG\r\n"
                     "TOUCH\r\nEXIT\r\n";
    files.push_back({"DATA.TXT", "the disk's secret\r\n"});
    WriteFolder(temp.Path("disk"), files);
    PtyTerminal t;
    ASSERT_TRUE(StartToMenu(t, {option, temp.Path("disk")},
                            {{"SDL_VIDEODRIVER", "dummy"},
                             {"SDL_AUDIODRIVER", "dummy"},
                             {"XDG_DATA_HOME", data},
                             {"HOME", temp.Path("home")}},
                            NoDisplay))
        << t.ScreenText();
    RunOptionFive(t);
    EXPECT_EQ(t.WaitForExit(Ms(30000)), std::optional<int>(0)) << t.ScreenText();
    const fs::path kept = KeptFolder(data);
    EXPECT_EQ(KeptOut(kept), "X");
    EXPECT_TRUE(fs::is_empty(host));
    const std::string log = ReadFileBytes((kept / "dosbox.log").string());
    // Unconfined, DOSBox reached the host's socket (what it then sends is
    // not always out before EXIT ends it); boxed, it reached nothing.
    EXPECT_EQ(log.find("Serial1: Connected to 127.0.0.1") != std::string::npos, !boxed) << log;
    if (boxed) {
      EXPECT_EQ(listener.Received(), "");
    }
  }
}

// SIGTERM, SIGHUP and SIGINT sent to qvdmenu while the real DOSBox runs a
// program that never ends: DOSBox ends (it may end well, with 0, on the
// signal) and qvdmenu with 128 + the signal.
TEST(DosboxEndToEnd, SignalsEndTheRealDosboxAndQvdmenuWithThem) {
  if (!fs::exists("/usr/bin/dosbox") || !fs::exists("/usr/bin/bwrap")) {
    GTEST_SKIP() << "no dosbox or bwrap";
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    DiskFolder temp;
    std::vector<TestFile> files = ProgramDisk();
    files[1].bytes = ":AGAIN\r\nGOTO AGAIN\r\n";
    WriteFolder(temp.Path("disk"), files);
    PtyTerminal t;
    Env env = Headless;
    env.push_back({"XDG_DATA_HOME", temp.Path("data")});
    env.push_back({"HOME", temp.Path("home")});
    ASSERT_TRUE(StartToMenu(t, {"--dos", temp.Path("disk")}, env, NoDisplay)) << t.ScreenText();
    RunOptionFive(t);
    pid_t dosbox = 0;
    ASSERT_TRUE(t.WaitUntil(
        [&] { return (dosbox = KeptProcess(temp.Path("data"), "dosbox.log", "dosbox")) != 0; },
        Ms(10000)));
    t.Signal(sig);
    EXPECT_EQ(t.WaitForExit(Ms(10000)), std::optional<int>(128 + sig));
    // Gone: ended by the signal, or with its box (whose teardown, killing
    // what is left in it, may take seconds on a loaded machine).
    EXPECT_TRUE(EndsWithin(dosbox, 20000));
    if (kill(dosbox, 0) == 0) kill(dosbox, SIGKILL);
  }
}

// The disk edited between two runs: DOSBox runs the new START.BAT, which
// finds the file new on the disk, and what the program wrote stays.
TEST(DosboxEndToEnd, TheNextRunTakesTheDisksChanges) {
  if (!fs::exists("/usr/bin/dosbox") || !fs::exists("/usr/bin/bwrap")) {
    GTEST_SKIP() << "no dosbox or bwrap";
  }
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk());
  const MenuRun first = LeaveWithOptionFive(temp.Path("disk"), temp, Headless, NoDisplay);
  EXPECT_EQ(first.status, std::optional<int>(0)) << first.output;
  const fs::path kept = KeptFolder(temp.Path("data"));
  ASSERT_EQ(KeptOut(kept), "X");
  WriteFolder(temp.Path("disk"), {{"START.BAT", "COPY NEW.TXT SEEN.TXT\r\nTOUCH\r\nEXIT\r\n"},
                                  {"NEW.TXT", "new on the disk\r\n"}});
  const MenuRun second = LeaveWithOptionFive(temp.Path("disk"), temp, Headless, NoDisplay);
  EXPECT_EQ(second.status, std::optional<int>(0)) << second.output;
  EXPECT_EQ(ReadFileBytes((kept / "A/SEEN.TXT").string()), "new on the disk\r\n");
  EXPECT_EQ(KeptOut(kept), "XX");
  EXPECT_NE(second.output.find("qvdmenu: drive A: in " + kept.string() +
                               " takes the disk's changes: refreshed START.BAT; added NEW.TXT\r\n"),
            std::string::npos)
      << second.output;
}

// An X server of its own (Xvfb) for one test, on a display it picks. It
// never resets: by default an X server resets when its last client leaves,
// and refuses whoever connects while it does; SDL opens the display once to
// see that it is there, closes it and at once opens it again, which on a
// loaded machine lands in that reset and fails ("Can't init SDL").
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 9);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "9", "-nolisten", "tcp", "-noreset", "-screen",
            "0", "800x600x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The display's number and a line end, in as many reads as it takes.
    std::string number;
    char c = 0;
    while (number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty() && c == '\n') display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& display() const { return display_; }  // empty: none

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// In its box DOSBox still reaches an X display through its socket: the
// program runs (DOSBox ends with "Can't init SDL" when it cannot, and
// qvdmenu with 69).
TEST(DosboxEndToEnd, TheBoxLetsDosboxOpenItsWindowOnTheDisplay) {
  if (!fs::exists("/usr/bin/dosbox") || !fs::exists("/usr/bin/bwrap") ||
      !fs::exists("/usr/bin/Xvfb")) {
    GTEST_SKIP() << "no dosbox, bwrap or Xvfb";
  }
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty());
  const std::string socket = "/tmp/.X11-unix/X" + x.display().substr(1);
  ASSERT_TRUE(fs::exists(socket)) << socket;
  DiskFolder temp;
  WriteFolder(temp.Path("disk"), ProgramDisk(temp.Path("host")));
  const MenuRun run = LeaveWithOptionFive(temp.Path("disk"), temp,
                                          {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}},
                                          {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"});
  EXPECT_EQ(run.status, std::optional<int>(0))
      << run.output << "\n"
      << socket << (fs::exists(socket) ? " is there" : " is gone");
  const fs::path kept = KeptFolder(temp.Path("data"));
  EXPECT_EQ(KeptOut(kept), "X");
  EXPECT_EQ(ReadFileBytes((kept / "dosbox.log").string()).find("Exit to error"), std::string::npos);
}

}  // namespace
}  // namespace qvd
