// The places a printer never writes: the kernel's own file systems (the
// devices of /dev, the process and system views of /proc and /sys, and the
// like), wherever they are mounted and by whatever name they are reached.
#pragma once

#include <string>

namespace qvd {

// Whether `path`, or for a missing one its nearest existing folder, lies on
// one of the kernel's file systems, or resolves to a place under /dev, /proc
// or /sys (a container's /dev may be a plain tmpfs).
bool OnKernelFileSystem(const std::string& path);

// Whether the open file `fd` lives on one of the kernel's file systems.
bool OnKernelFileSystem(int fd);

}  // namespace qvd
