// The kernel's file systems, told by their type: statfs names most of them
// by their magic number; devtmpfs reads as tmpfs there, so a tmpfs is looked
// up in the mount table by its device number.
#include "host/printer/kernel_places.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

namespace qvd {

namespace {

namespace fs = std::filesystem;

// The mount table's names of the kernel's file systems.
constexpr std::string_view KernelTypes[] = {
    "devtmpfs",   "proc", "sysfs",  "devpts",   "cgroup",   "cgroup2",     "debugfs", "tracefs",
    "securityfs", "bpf",  "pstore", "efivarfs", "configfs", "binfmt_misc", "mqueue",  "fusectl"};

// The same file systems by statfs's numbers (all but devtmpfs).
constexpr unsigned long KernelMagics[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,  SECURITYFS_MAGIC,   BPF_FS_MAGIC,       PSTOREFS_MAGIC,
    EFIVARFS_MAGIC,   BINFMTFS_MAGIC, 0x62656570 /* configfs */};

bool IsKernelType(std::string_view type) {
  for (const std::string_view kernel : KernelTypes) {
    if (type == kernel) return true;
  }
  return false;
}

// The type the mount table gives the mount of device `device`; empty when
// the table cannot be read or has no such mount.
std::string MountType(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(table, line)) {
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE ...
    std::istringstream fields(line);
    std::string id, parent, numbers, word;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    while (fields >> word && word != "-") {
    }
    if (fields >> word) return word;
  }
  return {};
}

bool KernelFileSystem(const struct statfs& fs_info, const struct stat& st) {
  for (const unsigned long magic : KernelMagics) {
    if (static_cast<unsigned long>(fs_info.f_type) == magic) return true;
  }
  return static_cast<unsigned long>(fs_info.f_type) == TMPFS_MAGIC &&
         IsKernelType(MountType(st.st_dev));
}

bool UnderKernelFolder(const std::string& resolved) {
  for (const std::string_view top : {"/dev", "/proc", "/sys"}) {
    if (resolved == top || (resolved.starts_with(top) && resolved[top.size()] == '/')) return true;
  }
  return false;
}

}  // namespace

bool OnKernelFileSystem(const std::string& path) {
  std::error_code ec;
  fs::path at = fs::absolute(path.empty() ? "." : path, ec);
  if (ec) return false;
  struct stat st {};
  while (::stat(at.c_str(), &st) != 0) {
    if (!at.has_relative_path()) return false;
    at = at.parent_path();
  }
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(at.c_str(), nullptr),
                                                             &std::free);
  if (resolved && UnderKernelFolder(resolved.get())) return true;
  struct statfs fs_info {};
  return ::statfs(at.c_str(), &fs_info) == 0 && KernelFileSystem(fs_info, st);
}

bool OnKernelFileSystem(int fd) {
  struct stat st {};
  struct statfs fs_info {};
  return ::fstat(fd, &st) == 0 && ::fstatfs(fd, &fs_info) == 0 && KernelFileSystem(fs_info, st);
}

}  // namespace qvd
