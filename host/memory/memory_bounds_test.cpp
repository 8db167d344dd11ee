// The process's memory bounds read from the system's files, and the rule on them.
#include "host/memory/memory_bounds.h"

#include <gtest/gtest.h>

#include "disk_folder.h"

namespace qvd {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t GiB = std::size_t{1} << 30;

// A /proc of the test's own: meminfo, the process's cgroups and its mounts,
// with cgroup folders beside it.
class FakeProc {
 public:
  void Write(const std::string& name, const std::string& text) const { folder_.Write(name, text); }
  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
  MemoryBounds Query() const { return QueryMemoryBounds(Path("proc")); }

 private:
  DiskFolder folder_;
};

TEST(QueryMemoryBounds, ReadsMemAvailable) {
  FakeProc fake;
  fake.Write(
      "proc/meminfo",
      "MemTotal:        2048000 kB\nMemFree:          10 kB\nMemAvailable:     1024000 kB\n");
  EXPECT_EQ(fake.Query().available, std::size_t{1024000} * 1024);
  EXPECT_EQ(fake.Query().cgroup_room, std::nullopt);  // no cgroup files
}

// Version 2: the least room of the process's cgroup and those above it;
// "max" is no limit.
TEST(QueryMemoryBounds, CgroupV2RoomIsTheLeastOnThePathUp) {
  FakeProc fake;
  fake.Write("proc/self/cgroup", "0::/user.slice/app scope\n");
  fake.Write("proc/self/mountinfo",
             "24 30 0:22 / /proc rw - proc proc rw\n"
             "35 24 0:30 / " +
                 fake.Path("cg\\0402") + " rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
  fake.Write("cg 2/memory.max", "max\n");  // the root has none
  fake.Write("cg 2/user.slice/memory.max", std::to_string(300 * MiB) + "\n");
  fake.Write("cg 2/user.slice/memory.current", std::to_string(100 * MiB) + "\n");
  fake.Write("cg 2/user.slice/app scope/memory.max", "max\n");
  fake.Write("cg 2/user.slice/app scope/memory.current", std::to_string(90 * MiB) + "\n");
  EXPECT_EQ(fake.Query().cgroup_room, 200 * MiB);
  fake.Write("cg 2/user.slice/app scope/memory.max", std::to_string(150 * MiB) + "\n");
  EXPECT_EQ(fake.Query().cgroup_room, 60 * MiB);
  fake.Write("cg 2/user.slice/app scope/memory.current", std::to_string(160 * MiB) + "\n");
  EXPECT_EQ(fake.Query().cgroup_room, 0u);
}

// Version 1's memory hierarchy beside version 2, mounted from a part of
// the hierarchy as in a container; a limit near 2^63 is none.
TEST(QueryMemoryBounds, CgroupV1MemoryHierarchy) {
  FakeProc fake;
  fake.Write("proc/self/cgroup", "5:devices:/\n4:memory:/jobs/run7\n1:cpu,cpuacct:/\n0::/\n");
  fake.Write("proc/self/mountinfo", "40 30 0:33 / " + fake.Path("unified") +
                                        " rw - cgroup2 cgroup2 rw\n"
                                        "41 30 0:34 /jobs " +
                                        fake.Path("memory") +
                                        " rw - cgroup cgroup rw,memory\n"
                                        "42 30 0:35 / " +
                                        fake.Path("cpu") + " rw - cgroup cgroup rw,cpu,cpuacct\n");
  fake.Write("unified/memory.max", "max\n");
  fake.Write("memory/memory.limit_in_bytes", std::to_string(512 * MiB) + "\n");
  fake.Write("memory/memory.usage_in_bytes", std::to_string(112 * MiB) + "\n");
  fake.Write("memory/run7/memory.limit_in_bytes", "9223372036854771712\n");
  fake.Write("memory/run7/memory.usage_in_bytes", std::to_string(100 * MiB) + "\n");
  EXPECT_EQ(fake.Query().cgroup_room, 400 * MiB);
  EXPECT_EQ(
      ReadmeHeapLimit(MemoryBounds{std::nullopt, std::nullopt, 24 * GiB, fake.Query().cgroup_room}),
      200 * MiB);
}

}  // namespace
}  // namespace qvd
