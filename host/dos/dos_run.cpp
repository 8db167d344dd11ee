// Running a disk's program in DOSBox on its kept drives, and waiting for it.
#include "host/dos/dos_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/collection/collection_scan.h"
#include "host/collection/path_class.h"

extern char** environ;

namespace qvd {

namespace fs = std::filesystem;

namespace {

constexpr int ExitDiskGone = ExitNoInput;

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// Writes the configuration unless the disk's folder has one (the user's
// changes stay); false and the error when it cannot be written.
bool WriteConfig(const KeptDrives& drives, const std::string& start_command, const DosHost& host,
                 std::string& error) {
  std::error_code ec;
  if (fs::exists(drives.config, ec)) return true;
  for (const fs::path& drive : {drives.drive_a, drives.drive_c}) {
    if (const std::string problem = MountPathProblem(drive); !problem.empty()) {
      error = drive.string() + ": DOSBox cannot mount a path with " + problem;
      return false;
    }
  }
  std::string refused;
  const std::optional<std::string> line = StartLine(start_command, refused);
  if (!refused.empty()) host.say(refused + ": type it at the A> prompt");
  const std::string text = DosboxConfig(drives.kind, drives.drive_a, drives.drive_c, line);
  const fs::path fresh = drives.config.string() + ".new";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(fresh.c_str(), drives.config.c_str()) == 0;
  if (!ok) {
    error = drives.config.string() + ": " + std::strerror(errno);
    fs::remove(fresh, ec);
  }
  return ok;
}

// The environment DOSBox gets: ours, with SDL's video driver named after the
// display when the user has named none, so that an unreachable display ends
// DOSBox with its message instead of letting SDL fall back to drawing, unseen,
// into the log.
std::vector<std::string> DosboxEnvironment(const DosHost& host) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  if (!Set(host.sdl_videodriver)) {
    std::erase_if(env, [](const std::string& e) { return e.starts_with("SDL_VIDEODRIVER="); });
    env.push_back(Set(host.display) ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=wayland");
  }
  return env;
}

// The line DOSBox ends with when it stops on an error of its own ("Exit to
// error: ..."), which it does with status 0; empty when there is none.
std::string DosboxError(const fs::path& log) {
  std::ifstream in(log);
  std::string line, found;
  while (std::getline(in, line)) {
    if (line.starts_with("Exit to error: ")) found = line.substr(15);
  }
  return found;
}

// Starts DOSBox in the disk's folder with its output into the log, the
// signals as a new program has them.
bool Spawn(const std::string& dosbox, const KeptDrives& drives, const DosHost& host, pid_t& pid,
           std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, drives.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, drives.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string config = drives.config.string();
  std::vector<char*> argv = {const_cast<char*>(dosbox.c_str()), const_cast<char*>("-conf"),
                             const_cast<char*>(config.c_str()), const_cast<char*>("-noconsole"),
                             nullptr};
  std::vector<std::string> env = DosboxEnvironment(host);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int code =
      posix_spawn(&pid, dosbox.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (code != 0) error = dosbox + ": " + std::strerror(code);
  return code == 0;
}

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return ExitSignalBase + WTERMSIG(wait_status);
  return 1;
}

// Ctrl-Z stops DOSBox and qvdmenu with it, so that the shell sees its job
// stopped and gives the user the prompt; fg continues both. (Held back, the
// stop would leave DOSBox stopped and the shell waiting on qvdmenu, with the
// terminal dead to every key.) The menu's own handling comes back after.
class StopsAsAJob {
 public:
  StopsAsAJob() {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &saved_action_);
    sigemptyset(&tstp_);
    sigaddset(&tstp_, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp_, &saved_mask_);
  }
  ~StopsAsAJob() {
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    sigaction(SIGTSTP, &saved_action_, nullptr);
  }
  StopsAsAJob(const StopsAsAJob&) = delete;
  StopsAsAJob& operator=(const StopsAsAJob&) = delete;

 private:
  struct sigaction saved_action_ {};
  sigset_t tstp_, saved_mask_;
};

// Waits for DOSBox. SIGTERM and SIGHUP sent to us alone are passed on to it
// and kept for whoever runs after; SIGINT and SIGQUIT from the terminal went
// to DOSBox too, and are ours to drop, as system() drops them.
int Wait(pid_t pid) {
  sigset_t ending, saved;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &saved);
  std::optional<StopsAsAJob> job_control(std::in_place);
  const int signals = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
  // A descriptor that turns readable when DOSBox ends (Linux 5.3 on; without
  // it, a plain wait).
  const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int passed_on = 0;
  // Takes one signal; false when none is waiting.
  auto take_signal = [&] {
    signalfd_siginfo info{};
    if (read(signals, &info, sizeof info) != sizeof info) return false;
    const int sig = static_cast<int>(info.ssi_signo);
    if (sig == SIGTERM || sig == SIGHUP) {
      kill(pid, sig);
      passed_on = sig;
    }
    return true;
  };
  while (child >= 0 && signals >= 0) {
    pollfd fds[2] = {{child, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    take_signal();
  }
  // A Ctrl-C that ended DOSBox may still be waiting: it was DOSBox's, and
  // must not end a caller that goes on (the collection's list).
  while (signals >= 0 && take_signal()) {
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  job_control.reset();
  if (child >= 0) close(child);
  if (signals >= 0) close(signals);
  if (passed_on != 0) raise(passed_on);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return StatusOf(status);
}

}  // namespace

DosHost DosHostFromEnvironment() {
  DosHost host;
  host.path = std::getenv("PATH");
  host.xdg_data_home = std::getenv("XDG_DATA_HOME");
  host.home = std::getenv("HOME");
  host.display = std::getenv("DISPLAY");
  host.wayland_display = std::getenv("WAYLAND_DISPLAY");
  host.sdl_videodriver = std::getenv("SDL_VIDEODRIVER");
  host.say = [](const std::string& line) { std::fprintf(stderr, "qvdmenu: %s\n", line.c_str()); };
  return host;
}

std::optional<std::string> FindDosbox(const char* path) {
  std::string_view dirs = Set(path) ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t end = dirs.find(':');
    std::string dir(dirs.substr(0, end));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/dosbox";
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(end + 1);
  }
}

bool HasDisplay(const DosHost& host) {
  return Set(host.display) || Set(host.wayland_display) ||
         (host.sdl_videodriver != nullptr && std::string_view(host.sdl_videodriver) == "dummy");
}

int RunDiskProgram(const DosDisk& disk, const std::string& start_command, const DosHost& host) {
  const std::optional<std::string> dosbox = FindDosbox(host.path);
  if (!dosbox) {
    host.say(NoDosboxLine);
    return ExitDosUnavailable;
  }
  if (!HasDisplay(host)) {
    host.say("--dos: no display for DOSBox (DISPLAY and WAYLAND_DISPLAY are unset)");
    return ExitDosUnavailable;
  }
  const std::optional<fs::path> data = DosDataFolder(host.xdg_data_home, host.home);
  if (!data) {
    host.say("--dos: no folder for drive A: (neither XDG_DATA_HOME nor HOME is an absolute path)");
    return ExitDosCantCreate;
  }
  // Refused before anything is copied: the drives' names under it are safe.
  if (const std::string problem = MountPathProblem(*data); !problem.empty()) {
    host.say(data->string() + ": DOSBox cannot mount a path with " + problem);
    return ExitDosCantCreate;
  }
  KeptDrives drives;
  std::string error;
  if (!PrepareKeptDrives(disk, *data, drives, error) ||
      !WriteConfig(drives, start_command, host, error)) {
    host.say(error);
    return ExitDosCantCreate;
  }
  if (!drives.unread.empty()) {
    host.say("not on drive A: (cannot be read on the disk): " + drives.unread.front() +
             (drives.unread.size() > 1
                  ? " and " + std::to_string(drives.unread.size() - 1) + " more"
                  : ""));
  }
  pid_t pid = 0;
  if (!Spawn(*dosbox, drives, host, pid, error)) {
    host.say(error);
    return ExitDosUnavailable;
  }
  const int status = Wait(pid);
  if (const std::string stopped = DosboxError(drives.log); !stopped.empty()) {
    host.say("DOSBox stopped: " + stopped + "; its messages are in " + drives.log.string());
    // DOSBox ends with 0 after its own error: the program never ran.
    if (status == 0) return ExitDosUnavailable;
  } else if (status != 0) {
    host.say("DOSBox ended with status " + std::to_string(status) + "; its messages are in " +
             drives.log.string());
  }
  return status;
}

namespace {

// Runs the program of the disk `path` found, named `name` (its kept drives
// are named after it).
int RunFoundDisk(const std::string& name, PathClass& path, const std::string& start_command,
                 const DosHost& host) {
  OpenedDisk& opened = path.disk;
  if (path.kind == PathKind::Neither || (!opened.disk && opened.kind != DiskKind::Folder)) {
    host.say(path.kind == PathKind::Neither ? path.error : name + ": no longer a disk");
    return ExitDiskGone;
  }
  DosDisk disk;
  disk.path = name;
  disk.kind = opened.kind;
  disk.listed = opened.disk.get();
  // A disk inside an archive is copied file by file from there.
  if (path.levels > 1 || (disk.kind == DiskKind::Folder && disk.listed != nullptr)) {
    disk.kind = disk.kind == DiskKind::Image ? DiskKind::ImageInArchive : DiskKind::Archive;
  }
  return RunDiskProgram(disk, start_command, host);
}

}  // namespace

int RunDiskProgramAt(const std::string& disk_path, const ArchiveModuleGetter& archive_module,
                     const std::string& start_command) {
  // The disk as the menu found it: a path of the host, or an address
  // inside archives.
  PathClass path = ClassifyPath(disk_path, archive_module);
  return RunFoundDisk(disk_path, path, start_command, DosHostFromEnvironment());
}

int RunCollectionDiskProgram(const std::string& root, const CollectionDisk& disk,
                             const ArchiveModuleGetter& archive_module,
                             const std::string& start_command) {
  const std::string file = HostFile(root, disk);
  const DosHost host = DosHostFromEnvironment();
  if (disk.inner().empty()) {
    // A file of the collection's folder, opened again as the scan found it.
    PathClass path = OpenDiskOf(root, disk, archive_module);
    return RunFoundDisk(file, path, start_command, host);
  }
  std::string error;
  std::unique_ptr<ListedDisk> listed = OpenDiskInArchive(root, disk, archive_module, error);
  if (!listed) {
    host.say(file + ": " + error);
    return ExitDiskGone;
  }
  DosDisk dos;
  // A name no other disk has, for its kept drives: the archive's path and
  // the disk's inside it.
  dos.path = file + "/" + std::string(disk.inner());
  // Copied file by file from the archive, as an image in an archive is.
  dos.kind = disk.kind() == DiskKind::Image ? DiskKind::ImageInArchive : DiskKind::Archive;
  dos.listed = listed.get();
  return RunDiskProgram(dos, start_command, host);
}

}  // namespace qvd
