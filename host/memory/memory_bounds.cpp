// The process's memory bounds: its limits, and what /proc and the cgroup
// folders say.
#include "host/memory/memory_bounds.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace qvd {

namespace {

std::optional<std::size_t> Limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::size_t> MemoryAvailable(const std::string& proc) {
  std::ifstream meminfo(proc + "/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string name;
    std::size_t kb = 0;
    if (fields >> name >> kb && name == "MemAvailable:") return kb * 1024;
  }
  return std::nullopt;
}

// A number of bytes alone in a file; none for "max", a missing file or
// anything else.
std::optional<std::size_t> ReadBytes(const std::string& file) {
  std::ifstream in(file);
  unsigned long long value = 0;
  if (!(in >> value)) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// mountinfo writes a space, tab, newline or backslash in a path as \ and
// three octal digits.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Where the memory controller's folders are: the cgroup version 2
// hierarchy, or version 1's memory hierarchy.
struct CgroupMount {
  std::string root;         // the part of the hierarchy mounted
  std::string mount_point;  // where
  bool v2 = false;
};

std::vector<CgroupMount> FindCgroupMounts(const std::string& proc) {
  std::vector<CgroupMount> mounts;
  std::ifstream in(proc + "/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    const std::string& options = dash[3];
    const bool memory_v1 =
        type == "cgroup" && ("," + options + ",").find(",memory,") != std::string::npos;
    if (type == "cgroup2" || memory_v1)
      mounts.push_back({Unescape(fields[3]), Unescape(fields[4]), type == "cgroup2"});
  }
  return mounts;
}

// The least room that the process's memory cgroup, or one above it, leaves.
std::optional<std::size_t> CgroupRoom(const std::string& proc) {
  const std::vector<CgroupMount> mounts = FindCgroupMounts(proc);
  std::ifstream in(proc + "/self/cgroup");
  std::string line;
  std::optional<std::size_t> least;
  while (std::getline(in, line)) {
    // "0::/path" for version 2; "N:memory:/path" (controllers listed with
    // commas) for version 1.
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    const bool v2 = controllers.empty();
    if (!v2 && ("," + controllers + ",").find(",memory,") == std::string::npos) continue;
    for (const CgroupMount& mount : mounts) {
      if (mount.v2 != v2) continue;
      std::string below = path;
      if (mount.root != "/") {
        // Only a cgroup inside the part mounted has its folder there.
        if (path.compare(0, mount.root.size(), mount.root) != 0) continue;
        below = path.substr(mount.root.size());
        if (!below.empty() && below.front() != '/') continue;
      }
      const char* max_file = v2 ? "/memory.max" : "/memory.limit_in_bytes";
      const char* used_file = v2 ? "/memory.current" : "/memory.usage_in_bytes";
      for (;;) {
        const std::string folder = mount.mount_point + (below == "/" ? "" : below);
        const std::optional<std::size_t> max = ReadBytes(folder + max_file);
        // Version 1 says "no limit" with a number near 2^63.
        if (max && *max < (std::size_t{1} << 62)) {
          const std::size_t used = ReadBytes(folder + used_file).value_or(0);
          const std::size_t room = used < *max ? *max - used : 0;
          if (!least || room < *least) least = room;
        }
        if (below.empty() || below == "/") break;
        const std::size_t cut = below.find_last_of('/');
        below = cut == 0 || cut == std::string::npos ? "/" : below.substr(0, cut);
      }
      break;
    }
  }
  return least;
}

}  // namespace

MemoryBounds QueryMemoryBounds(const std::string& proc) {
  return {Limit(RLIMIT_AS), Limit(RLIMIT_DATA), MemoryAvailable(proc), CgroupRoom(proc)};
}

}  // namespace qvd
