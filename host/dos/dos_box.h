// The box DOSBox runs in: bubblewrap's new network and process namespaces,
// the system read-only, the user's places (home, /tmp, /run, ...) hidden
// behind empty folders, and only the disk's kept folder writable. DOSBox's
// own settings (a serial port to a host socket, a captures folder) are the
// disk program's to change, so only the box keeps the program from the
// network and the host's files. The display's and the sound server's sockets
// and /dev/snd are let in, so that DOSBox still shows its window and plays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvd {

// What of the host the box lets in: the environment's values, null for unset.
struct BoxHost {
  const char* home = nullptr;
  const char* display = nullptr;
  const char* xauthority = nullptr;
  const char* wayland_display = nullptr;
  const char* xdg_runtime_dir = nullptr;
};

// The program `name` on `path` (PATH's value; unset or empty: the usual
// folders), or nothing.
std::optional<std::string> FindProgram(const char* path, const char* name);

// bwrap's arguments (without bwrap itself) that run `command` in the box
// whose only writable folder is `kept`, with `kept` as its working folder.
// The program command[0] is let in read-only wherever it lies. bwrap writes
// what it made (the box's first process, "child-pid") to descriptor
// `info_fd`.
std::vector<std::string> BoxArguments(const BoxHost& host, const std::filesystem::path& kept,
                                      const std::vector<std::string>& command, int info_fd);

// The process id after "child-pid" in bwrap's info, or 0.
int BoxChildPid(const std::string& info);

// Whether `bwrap` can make a box here (it runs itself, boxed, for its
// version); false with bwrap's own words in `why` when it cannot (user
// namespaces refused, no permission).
bool BoxWorks(const std::string& bwrap, std::string& why);

}  // namespace qvd
