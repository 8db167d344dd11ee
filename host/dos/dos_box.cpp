// The bubblewrap command line of DOSBox's box, and the check that a box can be made.
#include "host/dos/dos_box.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

// Turns the host's environment and a command into bubblewrap arguments that run the command cut
// off from the network and the user's places, and tests beforehand whether such a box can be made.
// BoxArguments and BoxWorks share BoxBase, so the trial asks for the same namespaces as the real
// run. bwrap carries out mounts in the order given, so the read-only root comes first, the empty
// folders next, and what must show through them last. The functions keep no state between calls.
extern char** environ;

namespace qvd {

namespace fs = std::filesystem;

namespace {

// Where a user's own files and sockets live: each is hidden behind an empty
// folder of the box's own (writable, and gone with the box).
constexpr const char* UserPlaces[] = {"/home", "/root", "/tmp",   "/var/tmp",
                                      "/run",  "/mnt",  "/media", "/srv"};
// The system's folders, never hidden even when HOME names one.
constexpr const char* SystemPlaces[] = {"/",      "/usr", "/etc", "/bin", "/sbin", "/lib",
                                        "/lib64", "/var", "/opt", "/dev", "/proc", "/sys"};

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool RealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares whole path parts, not letters: /home/j is beneath /home, but /homes is not. A path
// counts as beneath itself, which lets HiddenPlaces drop duplicates with the same test.
bool Beneath(const fs::path& path, const fs::path& top) {
  auto [t, p] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
  return t == top.end();
}

// The folders hidden behind empty ones: the user places and HOME, each
// where it really lies (a /home that is a link to /usr/home hides
// /usr/home), never a system folder, none beneath another.
std::vector<fs::path> HiddenPlaces(const char* home) {
  std::vector<fs::path> wanted(std::begin(UserPlaces), std::end(UserPlaces));
  if (Set(home) && home[0] == '/') wanted.emplace_back(home);
  std::vector<fs::path> hidden;
  for (const fs::path& place : wanted) {
    std::error_code ec;
    // A place that does not exist fails here and is skipped, since bwrap could not make a mount
    // point for it on the read-only root.
    const fs::path real = fs::canonical(place, ec);
    if (ec || !RealFolder(real.string())) continue;
    if (std::any_of(std::begin(SystemPlaces), std::end(SystemPlaces),
                    [&](const char* system) { return real == fs::path(system); })) {
      continue;
    }
    if (std::any_of(hidden.begin(), hidden.end(),
                    [&](const fs::path& h) { return Beneath(real, h); })) {
      continue;
    }
    // A wider folder replaces narrower ones found earlier: with /srv a link to /data/srv and
    // HOME=/data, /data/srv is dropped and /data hidden.
    std::erase_if(hidden, [&](const fs::path& h) { return Beneath(h, real); });
    hidden.push_back(real);
  }
  return hidden;
}

void Add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
}

// The display's and the sound server's sockets, and the X authority file.
void LetInDisplayAndSound(const BoxHost& host, std::vector<std::string>& args) {
  if (Set(host.display)) {
    // A local display's socket; one reached over the network (ssh -X) is
    // out of the box's reach.
    Add(args, {"--ro-bind-try", "/tmp/.X11-unix", "/tmp/.X11-unix"});
    std::string authority;
    if (Set(host.xauthority)) {
      authority = host.xauthority;
    } else if (Set(host.home)) {
      authority = std::string(host.home) + "/.Xauthority";
    }
    if (!authority.empty() && authority[0] == '/')
      Add(args, {"--ro-bind-try", authority, authority});
  }
  const std::string runtime = Set(host.xdg_runtime_dir) ? host.xdg_runtime_dir : "";
  if (Set(host.wayland_display)) {
    const std::string socket = host.wayland_display[0] == '/'
                                   ? std::string(host.wayland_display)
                                   : runtime + "/" + host.wayland_display;
    if (socket[0] == '/') Add(args, {"--ro-bind-try", socket, socket});
  }
  if (!runtime.empty() && runtime[0] == '/') {
    for (const char* sound : {"/pulse/native", "/pipewire-0"}) {
      Add(args, {"--ro-bind-try", runtime + sound, runtime + sound});
    }
  }
  // BoxBase gives the box a new /dev without the sound devices; a plain bind would not allow
  // device access, hence the dev form.
  Add(args, {"--dev-bind-try", "/dev/snd", "/dev/snd"});
}

// The namespaces and the file system every box starts with.
std::vector<std::string> BoxBase() {
  return {"--unshare-net",
          "--unshare-pid",
          "--unshare-uts",
          "--die-with-parent",
          "--ro-bind",
          "/",
          "/",
          "--dev",
          "/dev",
          "--proc",
          "/proc"};
}

}  // namespace

std::optional<std::string> FindProgram(const char* path, const char* name) {
  std::string_view dirs = Set(path) ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t end = dirs.find(':');
    std::string dir(dirs.substr(0, end));
    // An empty part of PATH means the current folder, as in a shell: ":/bin" tries ./name, then
    // /bin/name.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    std::error_code ec;
    // access also grants X_OK on a folder that may be entered, so the regular file test keeps a
    // folder of that name out.
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ec)) {
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(end + 1);
  }
}

std::vector<std::string> BoxArguments(const BoxHost& host, const fs::path& kept,
                                      const std::vector<std::string>& command, int info_fd) {
  std::vector<std::string> args = BoxBase();
  Add(args, {"--info-fd", std::to_string(info_fd)});
  for (const fs::path& place : HiddenPlaces(host.home)) Add(args, {"--tmpfs", place.string()});
  LetInDisplayAndSound(host, args);
  if (!command.empty()) {
    // Bound after the empty folders, so a program kept under a hidden home shows again.
    const std::string program = fs::absolute(command[0]).string();
    Add(args, {"--ro-bind", program, program});
  }
  // The kept folder may lie beneath a hidden place, so it is bound after those; "--" stops bwrap
  // from reading the command's own words as options.
  Add(args, {"--bind", kept.string(), kept.string(), "--chdir", kept.string(), "--"});
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

int BoxChildPid(const std::string& info) {
  const std::size_t key = info.find("\"child-pid\"");
  if (key == std::string::npos) return 0;
  // 11 is the length of the quoted key. In {"child-pid":7} the key is at 1, the colon at 12 and
  // the digit at 13; a digit ahead of the colon, or none, gives 0.
  std::size_t at = info.find_first_of("0123456789", key + 11);
  const std::size_t colon = info.find(':', key + 11);
  if (at == std::string::npos || colon == std::string::npos || colon > at) return 0;
  long pid = 0;
  while (at < info.size() && info[at] >= '0' && info[at] <= '9' && pid < (1L << 30)) {
    pid = pid * 10 + (info[at++] - '0');
  }
  return static_cast<int>(pid);
}

bool BoxWorks(const std::string& bwrap, std::string& why) {
  std::vector<std::string> args = BoxBase();
  args.insert(args.begin(), bwrap);
  Add(args, {"--", bwrap, "--version"});
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of bwrap; the dup2 copy on its stderr stays open across the
  // exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  pid_t pid = 0;
  const int code = posix_spawn(&pid, bwrap.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  ssize_t n = 0;
  // Reads to the end of the pipe, which comes only because the parent's write end is closed above.
  // Once 4096 bytes are held, further text is read but dropped, so a full pipe does not block
  // bwrap.
  while (code == 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (said.size() < 4096) said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (code != 0) {
    why = std::strerror(code);
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (const std::size_t line = said.rfind('\n'); line != std::string::npos) {
    said = said.substr(line + 1);
  }
  why = said.empty() ? "it failed" : said;
  return false;
}

}  // namespace qvd
