// DOSBox's box: bwrap's info read, and a real box (a shell in it) that
// reaches no host socket, sees no host file outside the kept folder, and
// writes only there.
#include "host/dos/dos_box.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

TEST(DosBox, TheBoxsFirstProcessIsReadFromBwrapsInfo) {
  EXPECT_EQ(BoxChildPid("{\n    \"child-pid\": 28892,\n    \"net-namespace\": 4026532174\n}\n"),
            28892);
  EXPECT_EQ(BoxChildPid("{\"child-pid\":7}"), 7);
  for (const char* bad : {"", "{", "{\"child-pid\": }", "{\"net-namespace\": 4}", "child-pid 5"}) {
    EXPECT_EQ(BoxChildPid(bad), 0) << bad;
  }
}

// A listener on the host's loopback; its port.
int Listen(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

TEST(DosBox, AProgramInTheBoxReachesOnlyTheKeptFolder) {
  const std::optional<std::string> bwrap = FindProgram(nullptr, "bwrap");
  if (!bwrap) GTEST_SKIP() << "no bwrap";
  std::string why;
  if (!BoxWorks(*bwrap, why)) GTEST_SKIP() << "no box here: " << why;
  DiskFolder temp;
  const fs::path kept = temp.Path("data/qvdmenu/dos/GAME-1");
  fs::create_directories(kept);
  WriteFileBytes(temp.Path("secret"), "host file");
  int port = 0;
  const int listener = Listen(port);
  ASSERT_GE(listener, 0);
  // What the shell in the box finds, one word a line, into the kept folder.
  const std::string script =
      "cd \"$1\" || exit 9\n"
      "{ [ -e \"$2/secret\" ] && echo secret-seen || echo secret-hidden\n"
      "  echo x 2>/dev/null > \"$2/written\"\n"
      "  (echo x > /etc/qvd-box-test) 2>/dev/null && echo system-written || echo system-refused\n"
      "  (exec 3<>/dev/tcp/127.0.0.1/" +
      std::to_string(port) +
      ") 2>/dev/null && echo net-reached || echo net-refused\n"
      "  pwd; } > found\n";
  BoxHost host;
  std::vector<std::string> args = BoxArguments(
      host, kept, {"/bin/bash", "-c", script, "box", kept.string(), temp.path().string()}, 3);
  std::string command = Quote(*bwrap);
  for (const std::string& a : args) command += " " + Quote(a);
  EXPECT_TRUE(RunCommand(command + " 3>/dev/null")) << command;
  ::close(listener);
  EXPECT_EQ(ReadFileBytes((kept / "found").string()),
            "secret-hidden\nsystem-refused\nnet-refused\n" + kept.string() + "\n");
  // Written, if at all, into the box's own /tmp, gone with it.
  EXPECT_FALSE(fs::exists(temp.Path("written")));
  EXPECT_FALSE(fs::exists("/etc/qvd-box-test"));
}

TEST(DosBox, TheDisplaysAndSoundsSocketsAreLetIn) {
  BoxHost host;
  host.home = "/home/j";
  host.display = ":0";
  host.xauthority = "/run/user/1000/xauth_AB";
  host.wayland_display = "wayland-0";
  host.xdg_runtime_dir = "/run/user/1000";
  const std::vector<std::string> args = BoxArguments(host, "/k", {"/usr/bin/dosbox"}, 3);
  const std::string joined = [&] {
    std::string all;
    for (const std::string& a : args) all += a + "|";
    return all;
  }();
  for (const char* wanted :
       {"--unshare-net|", "--ro-bind|/|/|", "--ro-bind-try|/tmp/.X11-unix|/tmp/.X11-unix|",
        "--ro-bind-try|/run/user/1000/xauth_AB|/run/user/1000/xauth_AB|",
        "--ro-bind-try|/run/user/1000/wayland-0|/run/user/1000/wayland-0|",
        "--ro-bind-try|/run/user/1000/pulse/native|/run/user/1000/pulse/native|",
        "--ro-bind-try|/run/user/1000/pipewire-0|/run/user/1000/pipewire-0|",
        "--dev-bind-try|/dev/snd|/dev/snd|", "--bind|/k|/k|--chdir|/k|--|/usr/bin/dosbox|"}) {
    EXPECT_NE(joined.find(wanted), std::string::npos) << wanted << "\n" << joined;
  }
  // The user's places are hidden before the sockets are let back in.
  EXPECT_LT(joined.find("--tmpfs|/tmp|"), joined.find("/tmp/.X11-unix"));
}

std::vector<std::string> Hidden(const char* home) {
  BoxHost host;
  host.home = home;
  const std::vector<std::string> args = BoxArguments(host, "/k", {"/bin/true"}, 3);
  std::vector<std::string> hidden;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--tmpfs") hidden.push_back(args[i + 1]);
  }
  return hidden;
}

// HOME is hidden where it really lies, unless a hidden place holds it or it
// is a system folder.
TEST(DosBox, HomeIsHiddenWhereItReallyLies) {
  DiskFolder temp;
  const std::vector<std::string> usual = Hidden(nullptr);
  EXPECT_NE(std::find(usual.begin(), usual.end(), "/tmp"), usual.end());
  EXPECT_NE(std::find(usual.begin(), usual.end(), "/run"), usual.end());
  EXPECT_EQ(Hidden("/usr"), usual);
  EXPECT_EQ(Hidden(temp.Path("home").c_str()), usual);  // beneath /tmp
  // A HOME reached through a link to a place no other covers: the place
  // it leads to is hidden (here /dev/shm, a real folder outside the others).
  if (RunCommand("test -d /dev/shm && test ! -L /dev/shm")) {
    fs::create_directory_symlink("/dev/shm", temp.Path("home"));
    std::vector<std::string> linked = Hidden(temp.Path("home").c_str());
    ASSERT_EQ(linked.size(), usual.size() + 1);
    EXPECT_EQ(linked.back(), "/dev/shm");
  }
}

}  // namespace
}  // namespace qvd
