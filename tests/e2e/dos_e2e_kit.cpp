// What the --dos end-to-end tests share.
#include "dos_e2e_kit.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "pty_terminal.h"

namespace qvd::dos_e2e {

namespace fs = std::filesystem;

// Opens A:\OUT.TXT for writing (creating it when it is not there), writes
// one 'X' at its end, closes it and exits with 0.
const std::string TouchCom(
    "\xB8\x01\x3D\xBA\x38\x01\xCD\x21\x73\x0B\xB4\x3C\x31\xC9\xBA\x38\x01\xCD\x21\x72\x1E"
    "\x89\xC3\xB8\x02\x42\x31\xC9\x31\xD2\xCD\x21\xB4\x40\xB9\x01\x00\xBA\x40\x01\xCD\x21"
    "\xB4\x3E\xCD\x21\xB8\x00\x4C\xCD\x21\xB8\x01\x4C\xCD\x21OUT.TXT\x00X",
    65);

// The disk's program: it first tries to mount the host folder `host` as D:
// and go there; refused, it stays on A: and TOUCH writes there.
std::vector<TestFile> ProgramDisk(const std::string& host) {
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

void RunOptionFive(PtyTerminal& t) {
  t.Key(VTERM_KEY_UP);
  t.WaitUntil([&] { return MenuBarOn(t, 5); });
  t.Key(VTERM_KEY_ENTER);
}

// Runs qvdmenu --dos on `disk` and leaves the menu with option 5.
MenuRun LeaveWithOptionFive(const std::string& disk, const DiskFolder& home, Env env,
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
  RunOptionFive(t);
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

// The file `name` in the one disk folder under `data`, or empty while there
// is none.
std::string KeptFile(const std::string& data, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(data) / "qvdmenu/dos", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (fs::exists(it->path() / name)) return (it->path() / name).string();
  }
  return "";
}

// The process named `comm` working in `folder` (found by its host pid, as
// one in DOSBox's box has another inside it), or 0.
pid_t ProcessIn(const fs::path& folder, const std::string& comm) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link;
    if (fs::read_symlink(it->path() / "cwd", link) != folder) continue;
    if (ReadFileBytes((it->path() / "comm").string()) == comm + "\n") return std::stoi(pid);
  }
  return 0;
}

pid_t KeptProcess(const std::string& data, const std::string& name, const std::string& comm) {
  const std::string file = KeptFile(data, name);
  return file.empty() ? 0 : ProcessIn(fs::path(file).parent_path(), comm);
}

bool EndsWithin(pid_t pid, int timeout_ms) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, timeout_ms) == 1;
  ::close(fd);
  return ended;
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

Env FakeDosboxEnv(const std::string& bin, const std::string& data) {
  return {{"PATH", bin + ":/usr/bin:/bin"},
          {"DISPLAY", ":99"},
          {"FAKE_DOSBOX_LOG", FakeLog},
          {"XDG_DATA_HOME", data}};
}

const Env Headless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};

// The half-made copy under `data` (NAME-HASH.new-*), or empty.
std::string HalfMade(const std::string& data) {
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(data) / "qvdmenu/dos", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().find(".new-") != std::string::npos) {
      return it->path().string();
    }
  }
  return "";
}

std::string FakeDosboxBin(const DiskFolder& temp, const std::string& then) {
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

}  // namespace qvd::dos_e2e
