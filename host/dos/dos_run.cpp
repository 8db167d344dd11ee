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

#include <algorithm>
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

#include "common/shown_text.h"
#include "host/collection/collection_item.h"
#include "host/collection/path_class.h"
#include "host/disk/descriptor.h"
#include "host/dos/dos_box.h"
#include "host/dos/dos_config.h"

extern char** environ;

namespace qvd {

namespace fs = std::filesystem;

namespace {

constexpr int ExitDiskGone = ExitNoInput;
// Where bwrap writes its info (the box's first process) for us.
constexpr int BoxInfoFd = 3;
// How long DOSBox has to end on a signal passed on to it.
constexpr int EndGraceMs = 2000;

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// Writes the configuration unless the disk's folder has one (the user's
// changes stay); false and the error when it cannot be written.
bool WriteConfig(const KeptDrives& drives, const std::string& start_command, const DosHost& host,
                 std::string& error) {
  std::error_code ec;
  if (fs::exists(drives.config, ec)) return true;
  std::string refused;
  const std::optional<std::string> line = StartLine(start_command, refused);
  if (!refused.empty()) host.say(refused + ": type it at the A> prompt");
  const std::string text = DosboxConfig(drives.kind, line);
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

// What DOSBox is run as: bwrap and the box's arguments first unless the run
// is unconfined, then DOSBox with paths relative to the disk's folder, which
// it runs in (a long path would overflow its buffers).
std::vector<std::string> DosboxCommand(const std::string& dosbox, const std::string& bwrap,
                                       const KeptDrives& drives, const DosHost& host,
                                       const std::string& chosen) {
  std::vector<std::string> command = {dosbox, "-conf", ConfigFile, "-noconsole"};
  if (!chosen.empty()) {
    command.push_back("-c");
    command.push_back(chosen);
  }
  if (host.unconfined) return command;
  BoxHost box;
  box.home = host.home;
  box.display = host.display;
  box.xauthority = host.xauthority;
  box.wayland_display = host.wayland_display;
  box.xdg_runtime_dir = host.xdg_runtime_dir;
  std::vector<std::string> boxed = BoxArguments(box, drives.folder, command, BoxInfoFd);
  boxed.insert(boxed.begin(), bwrap);
  return boxed;
}

// bwrap's info, up to its end ('}'), or what came before bwrap ended.
std::string ReadBoxInfo(int fd) {
  std::string info;
  char buffer[256];
  while (info.find('}') == std::string::npos && info.size() < 4096) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    info.append(buffer, static_cast<std::size_t>(n));
  }
  return info;
}

// The process DOSBox runs as: bwrap's first process in the box keeps it as
// its only child; 0 while it is not known.
pid_t BoxedDosbox(pid_t box_child) {
  if (box_child <= 0) return 0;
  const std::string id = std::to_string(box_child);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  long pid = 0;
  return children >> pid ? static_cast<pid_t>(pid) : 0;
}

// DOSBox as started: the process waited for (bwrap, or DOSBox itself when
// unconfined) and the one signals are passed on to.
struct Started {
  pid_t waited = 0;
  pid_t box_child = 0;  // the box's first process, or 0 when unconfined
};

// Starts DOSBox in the disk's folder with its input from /dev/null and its
// output into the log, the signals as a new program has them.
bool Spawn(const std::vector<std::string>& command, const KeptDrives& drives, const DosHost& host,
           Started& started, std::string& error) {
  int info[2] = {-1, -1};
  if (!host.unconfined && ::pipe2(info, O_CLOEXEC) != 0) {
    error = std::string("cannot make DOSBox's box: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, drives.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, drives.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (info[1] >= 0) posix_spawn_file_actions_adddup2(&actions, info[1], BoxInfoFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = DosboxEnvironment(host);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int code = posix_spawn(&started.waited, command[0].c_str(), &actions, &attributes,
                               argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (info[1] >= 0) ::close(info[1]);
  if (code == 0 && info[0] >= 0) started.box_child = BoxChildPid(ReadBoxInfo(info[0]));
  if (info[0] >= 0) ::close(info[0]);
  if (code != 0) error = command[0] + ": " + std::strerror(code);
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

// Whether a signal was sent by a process (kill), not by the terminal (its
// Ctrl-C and Ctrl-\ reach DOSBox too, and are DOSBox's).
bool SentByAProcess(const signalfd_siginfo& info) {
  return info.ssi_code == SI_USER || info.ssi_code == SI_QUEUE || info.ssi_code == SI_TKILL;
}

// The signals that end a run, held back for as long as it lasts and read
// from a descriptor: before DOSBox starts each stops the copy; while it runs
// those sent to qvdmenu are passed on to it. One sent by a process that
// ended the run is left pending at the end, for a caller that goes on (the
// collection's list) to end as it would have; the terminal's Ctrl-C only
// ends the run.
class EndingSignals {
 public:
  EndingSignals() {
    sigemptyset(&set_);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&set_, sig);
    sigprocmask(SIG_BLOCK, &set_, &saved_);
    fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  ~EndingSignals() {
    if (fd_ >= 0) close(fd_);
    if (passed_on_) raise(ended_by_);
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  int fd() const { return fd_; }
  int ended_by() const { return ended_by_; }
  // Ended by `sig`; one sent by a process is left pending at the end.
  void EndedBy(const signalfd_siginfo& info) {
    ended_by_ = static_cast<int>(info.ssi_signo);
    passed_on_ = SentByAProcess(info);
  }

  // One waiting signal, or false.
  bool Take(signalfd_siginfo& info) const {
    return fd_ >= 0 && read(fd_, &info, sizeof info) == sizeof info;
  }
  // Whether a signal came that stops the copy (any of them: the terminal's
  // Ctrl-C is the user's, as nothing else runs yet).
  bool StopsCopy() {
    signalfd_siginfo info{};
    if (ended_by_ == 0 && Take(info)) EndedBy(info);
    return ended_by_ != 0;
  }

 private:
  sigset_t set_, saved_;
  int fd_ = -1;
  int ended_by_ = 0;
  bool passed_on_ = false;
};

// Waits for DOSBox. A signal sent to qvdmenu is passed on to DOSBox (in its
// box: to the process DOSBox runs as, which may save its state on the way
// out; bwrap only when that is not known yet) and ends the run with it;
// DOSBox not gone by EndGraceMs after it (it takes SIGINT and SIGTERM for a
// quit it may never get to), or at a second signal, is killed. One from the
// terminal went to DOSBox too, and is dropped, as system() drops it.
int Wait(const Started& started, EndingSignals& signals) {
  std::optional<StopsAsAJob> job_control(std::in_place);
  // A descriptor that turns readable when DOSBox ends (Linux 5.3 on; without
  // it, a plain wait).
  const int child = static_cast<int>(syscall(SYS_pidfd_open, started.waited, 0));
  auto pass_on = [&](int sig) {
    const pid_t dosbox = BoxedDosbox(started.box_child);
    // The box's first process reaps DOSBox and ends, and bwrap with it.
    kill(dosbox > 0 ? dosbox : started.waited, sig);
  };
  auto take_signal = [&] {
    signalfd_siginfo info{};
    if (!signals.Take(info)) return false;
    if (SentByAProcess(info)) {
      pass_on(signals.ended_by() != 0 ? SIGKILL : static_cast<int>(info.ssi_signo));
      if (signals.ended_by() == 0) signals.EndedBy(info);
    }
    return true;
  };
  while (child >= 0 && signals.fd() >= 0) {
    pollfd fds[2] = {{child, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, signals.ended_by() != 0 ? EndGraceMs : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) pass_on(SIGKILL);
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) take_signal();
  }
  // A Ctrl-C that ended DOSBox may still be waiting: it was DOSBox's, and
  // must not end a caller that goes on (the collection's list).
  while (take_signal()) {
  }
  int status = 0;
  while (waitpid(started.waited, &status, 0) < 0 && errno == EINTR) {
  }
  job_control.reset();
  if (child >= 0) close(child);
  // DOSBox may end well on the signal (with 0): the run still ended by it.
  if (signals.ended_by() != 0) return ExitSignalBase + signals.ended_by();
  return StatusOf(status);
}

}  // namespace

DosHost DosHostFromEnvironment(bool unconfined) {
  DosHost host;
  host.path = std::getenv("PATH");
  host.xdg_data_home = std::getenv("XDG_DATA_HOME");
  host.home = std::getenv("HOME");
  host.display = std::getenv("DISPLAY");
  host.wayland_display = std::getenv("WAYLAND_DISPLAY");
  host.sdl_videodriver = std::getenv("SDL_VIDEODRIVER");
  host.xauthority = std::getenv("XAUTHORITY");
  host.xdg_runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  host.unconfined = unconfined;
  host.say = [](const std::string& line) {
    std::fprintf(stderr, "qvdmenu: %s\n", ShownOnTerminal(line).c_str());
  };
  return host;
}

std::optional<std::string> FindDosbox(const char* path) { return FindProgram(path, "dosbox"); }

int DosRunPossible(const DosHost& host) {
  if (!FindDosbox(host.path)) {
    host.say(NoDosboxLine);
    return ExitDosUnavailable;
  }
  if (host.unconfined) return ExitOk;
  const std::optional<std::string> bwrap = FindProgram(host.path, "bwrap");
  if (!bwrap) {
    host.say(NoBoxLine);
    return ExitDosUnavailable;
  }
  std::string why;
  if (!BoxWorks(*bwrap, why)) {
    host.say("--dos cannot make DOSBox's box without the network and the host's files (bwrap: " +
             why + "); run it unconfined with --unconfined-dos");
    return ExitDosUnavailable;
  }
  return ExitOk;
}

bool HasDisplay(const DosHost& host) {
  return Set(host.display) || Set(host.wayland_display) ||
         (host.sdl_videodriver != nullptr && std::string_view(host.sdl_videodriver) == "dummy");
}

int RunDiskProgram(const DosDisk& disk, const std::string& start_command, const DosHost& host,
                   const std::string& chosen) {
  if (std::any_of(chosen.begin(), chosen.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 32 || c == '"'; })) {
    host.say("a program's name with a control character or a quote is not run");
    return ExitDosCantCreate;
  }
  const std::optional<std::string> dosbox = FindDosbox(host.path);
  if (!dosbox) {
    host.say(NoDosboxLine);
    return ExitDosUnavailable;
  }
  const std::optional<std::string> bwrap = FindProgram(host.path, "bwrap");
  if (!host.unconfined && !bwrap) {
    host.say(NoBoxLine);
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
  EndingSignals signals;
  KeptDrives drives;
  std::string error;
  const bool made =
      PrepareKeptDrives(disk, *data, drives, error, [&] { return signals.StopsCopy(); });
  if (signals.ended_by() != 0) return ExitSignalBase + signals.ended_by();
  if (!made || !WriteConfig(drives, start_command, host, error)) {
    host.say(error);
    return ExitDosCantCreate;
  }
  for (const std::string& line : drives.said) host.say(line);
  Started started;
  if (!Spawn(DosboxCommand(*dosbox, bwrap.value_or(""), drives, host, chosen), drives, host,
             started, error)) {
    host.say(error);
    return ExitDosUnavailable;
  }
  const int status = Wait(started, signals);
  const std::string stopped = DosboxError(drives.log);
  if (!stopped.empty()) {
    host.say("DOSBox stopped: " + stopped + "; its messages are in " + drives.log.string());
  } else if (status != 0 && signals.ended_by() == 0) {
    host.say("DOSBox ended with status " + std::to_string(status) + "; its messages are in " +
             drives.log.string());
  }
  host.say("drives A: and C: of this disk, with what its program saved, are kept in " +
           drives.folder.string());
  if (!chosen.empty()) std::ofstream(drives.folder / LastRunFile, std::ios::trunc) << chosen;
  // DOSBox ends with 0 after its own error: the program never ran.
  if (status == 0 && !stopped.empty()) return ExitDosUnavailable;
  return status;
}

std::string LastProgramRunAt(const std::string& kept_name) {
  const DosHost host = DosHostFromEnvironment(false);
  const std::optional<fs::path> data = DosDataFolder(host.xdg_data_home, host.home);
  if (!data) return "";
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(kept_name, ec), ec);
  std::ifstream in(*data / DiskKey(canonical.string()) / LastRunFile);
  std::string line;
  std::getline(in, line);
  // A name the view can have written: no control character, not too long.
  if (line.size() > 255 || std::any_of(line.begin(), line.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 32; }))
    return "";
  return line;
}

namespace {

// Runs the program of the disk opened for its copy; `chosen`, when given,
// is the program typed.
int RunCopiedDisk(const CopiedDisk& copied, const std::string& start_command, const DosHost& host,
                  const std::string& chosen) {
  if (copied.kind == DiskKind::None) {
    host.say(copied.error);
    return ExitDiskGone;
  }
  DosDisk disk;
  disk.path = copied.name;
  disk.kind = copied.kind;
  disk.listed = copied.disk.get();
  disk.folder = copied.folder.Open() ? &copied.folder : nullptr;
  if (copied.image) disk.image = FdPath(copied.image->get());
  return RunDiskProgram(disk, start_command, host, chosen);
}

}  // namespace

int RunDiskProgramAt(const std::string& disk_path, const ArchiveModuleGetter& archive_module,
                     const std::string& start_command, bool unconfined, const std::string& chosen) {
  // The disk as the menu found it: a path of the host, or an address
  // inside archives.
  PathClass path = ClassifyPath(disk_path, archive_module);
  return RunCopiedDisk(CopyOf(disk_path, path), start_command, DosHostFromEnvironment(unconfined),
                       chosen);
}

int RunCollectionDiskProgram(const CollectionItem& item, const ArchiveModuleGetter& archive_module,
                             const std::string& start_command, bool unconfined,
                             const std::string& chosen) {
  const DosHost host = DosHostFromEnvironment(unconfined);
  return RunCopiedDisk(item.OpenForCopy(archive_module), start_command, host, chosen);
}

}  // namespace qvd
